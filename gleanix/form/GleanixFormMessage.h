#pragma once

#include <SlGfwDialogForm.h>

class SlGfwLabel;

// The modal message screen: shows one question or message and answers "OK"
// when the operator confirms it, the empty text otherwise. The message arrives
// encoded (EncodePropertyValue, as ShowMessageScreen sends it).
class GleanixFormMessage final : public SlGfwDialogForm
{
    Q_OBJECT
    Q_PROPERTY(QString propCaption MEMBER propCaption)
    Q_PROPERTY(QString propBackScreen MEMBER propBackScreen)
    Q_PROPERTY(QString propMessage MEMBER propMessage)

public:
    GleanixFormMessage(QWidget *parent, const QString &name, Qt::WindowFlags flags = {});
    ~GleanixFormMessage() override;

    QString propCaption;
    QString propBackScreen;
    QString propMessage;

    void onFunction(const QString &name, const QString &args, bool &handled) override;
    void attachedToScreen(const QString &screenName) override;

private:
    SlGfwLabel *m_pLabel = nullptr;
};
