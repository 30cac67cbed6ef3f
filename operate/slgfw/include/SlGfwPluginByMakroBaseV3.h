#pragma once

#include "SlGfwCreatorBaseV2.h"
#include "SlGfwDialogBarPlugin.h"
#include "SlGfwDialogFormPlugin.h"
#include "SlGfwFunctionBlockPlugin.h"
#include "SlGfwGuiComponentPlugin.h"
#include "SlGfwPanelFormPlugin.h"
#include "SlGfwPlugin.h"
#include "SlGfwQWidgetPlugin.h"
#include "SlGfwScreenPlugin.h"
#include "SlGfwSoftkeyPlugin.h"

#include <memory>
#include <vector>

// Base of a plug-in that offers its classes through a list of creators. The derived
// plug-in class inserts one creator per class in its constructor; the insertion order
// is the order of every class list. The creators belong to this object.
class SLGFW_EXPORT SlGfwPluginByMakroBaseV3 : public SlGfwPlugin,
                                              public SlGfwGuiComponentPlugin,
                                              public SlGfwDialogFormPlugin,
                                              public SlGfwPanelFormPlugin,
                                              public SlGfwScreenPlugin,
                                              public SlGfwSoftkeyPlugin,
                                              public SlGfwDialogBarPlugin,
                                              public SlGfwFunctionBlockPlugin,
                                              public SlGfwQWidgetPlugin
{
    Q_OBJECT

public:
    // Meta types answered by metaType().
    enum MetaType : long {
        MetaTypeNone = 0,
        MetaTypeGuiComponent = 1,
        MetaTypeDialog = 2,
        MetaTypeGuiComponent2 = 3,
        MetaTypeDialogForm = 16,
        MetaTypePanelForm = 17,
        MetaTypeScreen = 32,
        MetaTypeSoftkey = 64,
        MetaTypeDialogBar = 128,
        MetaTypeFunctionBlock = 129,
        MetaTypeQWidget = 256,
    };

    explicit SlGfwPluginByMakroBaseV3(QObject* parent = nullptr, const QString& name = QString());
    ~SlGfwPluginByMakroBaseV3() override;

    long queryInterface(const QUuid& iid, void** ppInterface) override;

    // Kinds 1, then 2, then 3.
    QStringList guiComponentClasses() const override;
    QStringList dialogFormClasses() const override;
    QStringList panelFormClasses() const override;
    QStringList screenClasses() const override;
    QStringList softkeyClasses() const override;
    QStringList dialogBarClasses() const override;
    QStringList functionBlockClasses() const override;
    QStringList qwidgetClasses() const override;

    // Each looks for a creator of its kind(s) with exactly that class name (a GUI
    // component: kind 2, then 3, then 1), creates the object, registers a non-null
    // result (registerObject) and returns it; null when there is no such creator.
    QObject* createGuiComponent(const QString& className, QObject* parent, const QString& name) override;
    QWidget* createDialogForm(const QString& className, QWidget* parent, const QString& name) override;
    QWidget* createPanelForm(const QString& className, QWidget* parent, const QString& name) override;
    QObject* createScreen(const QString& className, QObject* parent, const QString& name) override;
    QObject* createSoftkey(const QString& className, QObject* parent, const QString& name) override;
    QWidget* createDialogBar(const QString& className, QWidget* parent, const QString& name) override;
    QObject* createFunctionBlock(const QString& className, QObject* parent, const QString& name) override;
    QWidget* createQWidget(const QString& className, QWidget* parent, const QString& name) override;

    // Meta type of a registered class (first creator of that name); MetaTypeNone when
    // the name is not registered.
    long metaType(const QString& className) const;
    // Meta type of a creator kind; MetaTypeNone for a kind the framework does not know.
    static long metaTypeOfKind(long kind);

    long creatorCount() const;

protected:
    // Appends a creator and takes it over; null is ignored.
    void insertCreator(SlGfwCreatorBaseV2* pCreator);

private:
    QStringList classesOfKind(long kind) const;
    SlGfwCreatorBaseV2* findCreator(const QString& className, long kind) const;
    QObject* createObjectOfKinds(std::initializer_list<long> kinds, const QString& className, QObject* parent,
                                 const QString& name);
    QWidget* createWidgetOfKind(long kind, const QString& className, QWidget* parent, const QString& name);

    std::vector<std::unique_ptr<SlGfwCreatorBaseV2>> m_creators;
};
