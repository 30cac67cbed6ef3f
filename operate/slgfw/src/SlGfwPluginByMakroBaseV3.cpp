/*
 * Serves one list of creators, m_creators, through several plugin interfaces. insertCreator fills
 * the list, and a class can be listed or created only after its creator is in it. The class lists
 * filter the creators by kind; the create methods look one up by kind and class name, let it build
 * the object or widget, and register the result before handing it out. metaType goes by the class
 * name alone and translates the kind it finds. An unknown class name yields a null pointer or
 * MetaTypeNone.
 */
#include "SlGfwPluginByMakroBaseV3.h"

#include <QWidget>

namespace {

// One row per interface: its identifier and how this object is seen through it.
template <class Interface>
bool matchInterface(const QUuid& iid, Interface* pInterface, void** ppInterface)
{
    // Without a match *ppInterface stays untouched, so the rows can be tried one after another on
    // the same output.
    if (iid != QUuid(Interface::IID)) {
        return false;
    }
    *ppInterface = pInterface;
    return true;
}

} // namespace

SlGfwPluginByMakroBaseV3::SlGfwPluginByMakroBaseV3(QObject* parent, const QString& name)
    : SlGfwPlugin(parent, name)
{
}

SlGfwPluginByMakroBaseV3::~SlGfwPluginByMakroBaseV3() = default;

long SlGfwPluginByMakroBaseV3::queryInterface(const QUuid& iid, void** ppInterface)
{
    // Must come first, since a match as well as a miss writes through ppInterface.
    if (ppInterface == nullptr) {
        return ErrNullOut;
    }
    // Each row converts this to the interface type before it becomes a void*, so the caller gets
    // the address of that base part of the object; storing plain this could give a wrong address.
    // The || chain stops at the first match. A further interface needs its own row here.
    const bool bFound = matchInterface<SlGfwPlugin>(iid, this, ppInterface)
                        || matchInterface<SlGfwGuiComponentPlugin>(iid, this, ppInterface)
                        || matchInterface<SlGfwDialogFormPlugin>(iid, this, ppInterface)
                        || matchInterface<SlGfwPanelFormPlugin>(iid, this, ppInterface)
                        || matchInterface<SlGfwScreenPlugin>(iid, this, ppInterface)
                        || matchInterface<SlGfwSoftkeyPlugin>(iid, this, ppInterface)
                        || matchInterface<SlGfwDialogBarPlugin>(iid, this, ppInterface)
                        || matchInterface<SlGfwFunctionBlockPlugin>(iid, this, ppInterface)
                        || matchInterface<SlGfwQWidgetPlugin>(iid, this, ppInterface);
    // On a miss the output is set to null, so the caller is not left with an old pointer.
    if (bFound) {
        return NoError;
    }
    *ppInterface = nullptr;
    return ErrNoInterface;
}

QStringList SlGfwPluginByMakroBaseV3::guiComponentClasses() const
{
    // Three kinds count as GUI components. The list is grouped by kind, not by order of insertion;
    // createGuiComponent has to accept the same three kinds.
    return classesOfKind(SlGfwCreatorBaseV2::KindGuiComponent) + classesOfKind(SlGfwCreatorBaseV2::KindDialog)
           + classesOfKind(SlGfwCreatorBaseV2::KindGuiComponent2);
}

QStringList SlGfwPluginByMakroBaseV3::dialogFormClasses() const
{
    return classesOfKind(SlGfwCreatorBaseV2::KindDialogForm);
}

QStringList SlGfwPluginByMakroBaseV3::panelFormClasses() const
{
    return classesOfKind(SlGfwCreatorBaseV2::KindPanelForm);
}

QStringList SlGfwPluginByMakroBaseV3::screenClasses() const
{
    return classesOfKind(SlGfwCreatorBaseV2::KindScreen);
}

QStringList SlGfwPluginByMakroBaseV3::softkeyClasses() const
{
    return classesOfKind(SlGfwCreatorBaseV2::KindSoftkey);
}

QStringList SlGfwPluginByMakroBaseV3::dialogBarClasses() const
{
    return classesOfKind(SlGfwCreatorBaseV2::KindDialogBar);
}

QStringList SlGfwPluginByMakroBaseV3::functionBlockClasses() const
{
    return classesOfKind(SlGfwCreatorBaseV2::KindFunctionBlock);
}

QStringList SlGfwPluginByMakroBaseV3::qwidgetClasses() const
{
    return classesOfKind(SlGfwCreatorBaseV2::KindQWidget);
}

QObject* SlGfwPluginByMakroBaseV3::createGuiComponent(const QString& className, QObject* parent, const QString& name)
{
    // The order of kinds is the order of preference. If one class name is inserted as
    // KindGuiComponent and later as KindDialog, the dialog creator is used although it came
    // second.
    return createObjectOfKinds({SlGfwCreatorBaseV2::KindDialog, SlGfwCreatorBaseV2::KindGuiComponent2,
                                SlGfwCreatorBaseV2::KindGuiComponent},
                               className, parent, name);
}

QWidget* SlGfwPluginByMakroBaseV3::createDialogForm(const QString& className, QWidget* parent, const QString& name)
{
    // Forms, dialog bars and plain widgets are built through createWidget because they need a
    // QWidget parent; the other kinds go through createObject.
    return createWidgetOfKind(SlGfwCreatorBaseV2::KindDialogForm, className, parent, name);
}

QWidget* SlGfwPluginByMakroBaseV3::createPanelForm(const QString& className, QWidget* parent, const QString& name)
{
    return createWidgetOfKind(SlGfwCreatorBaseV2::KindPanelForm, className, parent, name);
}

QObject* SlGfwPluginByMakroBaseV3::createScreen(const QString& className, QObject* parent, const QString& name)
{
    return createObjectOfKinds({SlGfwCreatorBaseV2::KindScreen}, className, parent, name);
}

QObject* SlGfwPluginByMakroBaseV3::createSoftkey(const QString& className, QObject* parent, const QString& name)
{
    return createObjectOfKinds({SlGfwCreatorBaseV2::KindSoftkey}, className, parent, name);
}

QWidget* SlGfwPluginByMakroBaseV3::createDialogBar(const QString& className, QWidget* parent, const QString& name)
{
    return createWidgetOfKind(SlGfwCreatorBaseV2::KindDialogBar, className, parent, name);
}

QObject* SlGfwPluginByMakroBaseV3::createFunctionBlock(const QString& className, QObject* parent,
                                                       const QString& name)
{
    return createObjectOfKinds({SlGfwCreatorBaseV2::KindFunctionBlock}, className, parent, name);
}

QWidget* SlGfwPluginByMakroBaseV3::createQWidget(const QString& className, QWidget* parent, const QString& name)
{
    return createWidgetOfKind(SlGfwCreatorBaseV2::KindQWidget, className, parent, name);
}

long SlGfwPluginByMakroBaseV3::metaType(const QString& className) const
{
    // The first creator with this name decides, whatever its kind. If a name is inserted first as
    // KindScreen and then as KindDialog, the answer is MetaTypeScreen, while createGuiComponent
    // still finds the dialog.
    for (const auto& pCreator : m_creators) {
        if (pCreator->className() == className) {
            return metaTypeOfKind(pCreator->kind());
        }
    }
    return MetaTypeNone;
}

// Translates a creator's kind into the number reported to callers. A new kind needs a case here,
// or its classes are reported as MetaTypeNone, just like unknown ones.
long SlGfwPluginByMakroBaseV3::metaTypeOfKind(long kind)
{
    switch (kind) {
    case SlGfwCreatorBaseV2::KindGuiComponent:
        return MetaTypeGuiComponent;
    case SlGfwCreatorBaseV2::KindDialog:
        return MetaTypeDialog;
    case SlGfwCreatorBaseV2::KindGuiComponent2:
        return MetaTypeGuiComponent2;
    case SlGfwCreatorBaseV2::KindDialogForm:
        return MetaTypeDialogForm;
    case SlGfwCreatorBaseV2::KindPanelForm:
        return MetaTypePanelForm;
    case SlGfwCreatorBaseV2::KindScreen:
        return MetaTypeScreen;
    case SlGfwCreatorBaseV2::KindSoftkey:
        return MetaTypeSoftkey;
    case SlGfwCreatorBaseV2::KindDialogBar:
        return MetaTypeDialogBar;
    case SlGfwCreatorBaseV2::KindFunctionBlock:
        return MetaTypeFunctionBlock;
    case SlGfwCreatorBaseV2::KindQWidget:
        return MetaTypeQWidget;
    default:
        return MetaTypeNone;
    }
}

long SlGfwPluginByMakroBaseV3::creatorCount() const
{
    return static_cast<long>(m_creators.size());
}

void SlGfwPluginByMakroBaseV3::insertCreator(SlGfwCreatorBaseV2* pCreator)
{
    // A null creator is dropped, so the loops over m_creators can use each entry without a check.
    // The list takes ownership: the caller must not delete the creator or insert the same pointer
    // twice.
    if (pCreator != nullptr) {
        m_creators.emplace_back(pCreator);
    }
}

// Names come in order of insertion, and a name inserted twice under this kind appears twice. No
// match gives an empty list.
QStringList SlGfwPluginByMakroBaseV3::classesOfKind(long kind) const
{
    QStringList classes;
    for (const auto& pCreator : m_creators) {
        if (pCreator->kind() == kind) {
            classes.append(pCreator->className());
        }
    }
    return classes;
}

// Kind and name must both match, the name exactly and case-sensitively; of duplicates the first
// inserted wins. The creator returned still belongs to m_creators.
SlGfwCreatorBaseV2* SlGfwPluginByMakroBaseV3::findCreator(const QString& className, long kind) const
{
    for (const auto& pCreator : m_creators) {
        if (pCreator->kind() == kind && pCreator->className() == className) {
            return pCreator.get();
        }
    }
    return nullptr;
}

QObject* SlGfwPluginByMakroBaseV3::createObjectOfKinds(std::initializer_list<long> kinds, const QString& className,
                                                       QObject* parent, const QString& name)
{
    for (long kind : kinds) {
        // The first kind that has a creator for the name settles the call: whatever createObject
        // returns is passed on, and later kinds are not tried.
        if (SlGfwCreatorBaseV2* pCreator = findCreator(className, kind)) {
            QObject* pObject = pCreator->createObject(parent, name);
            registerObject(pObject);
            return pObject;
        }
    }
    return nullptr;
}

// The counterpart of createObjectOfKinds for widgets, with a single kind and therefore no order of
// preference.
QWidget* SlGfwPluginByMakroBaseV3::createWidgetOfKind(long kind, const QString& className, QWidget* parent,
                                                      const QString& name)
{
    SlGfwCreatorBaseV2* pCreator = findCreator(className, kind);
    if (pCreator == nullptr) {
        return nullptr;
    }
    QWidget* pWidget = pCreator->createWidget(parent, name);
    registerObject(pWidget);
    return pWidget;
}
