#pragma once

#include <SlGfwDialogForm.h>

class SlGfwLabel;
class SlGfwTextEdit;

// The modal interactive message screen: a question of a remote client or of
// the part program, answered by one of up to three softkeys of its button
// set, with an optional input field. Its result is the list [answer code,
// input text]. The message text, the input name and the sender arrive encoded
// (EncodePropertyValue): they are the asking side's texts.
class GleanixFormIMSG final : public SlGfwDialogForm
{
    Q_OBJECT
    Q_PROPERTY(QString propCaption MEMBER propCaption)
    Q_PROPERTY(QString propBackScreen MEMBER propBackScreen)
    // The full 64-bit identifier: a client's id above the int range must reach
    // the status bar unchanged.
    Q_PROPERTY(qulonglong propMsgID MEMBER propMsgID)
    Q_PROPERTY(int propMsgType MEMBER propMsgType)
    Q_PROPERTY(int propMsgStyle MEMBER propMsgStyle)
    Q_PROPERTY(QString propMessageText MEMBER propMessageText)
    Q_PROPERTY(QString propInputName MEMBER propInputName)
    Q_PROPERTY(QString propSender MEMBER propSender)

public:
    GleanixFormIMSG(QWidget *parent, const QString &name, Qt::WindowFlags flags = {});
    ~GleanixFormIMSG() override;

    // Enables the vertical softkeys 2 to 8 of the current button set.
    void updateSoftkeys();

    QString propCaption;
    QString propBackScreen;
    qulonglong propMsgID = 0;
    int propMsgType = 0;
    int propMsgStyle = 0;
    QString propMessageText;
    QString propInputName;
    QString propSender;

    // Leaves the screen without an answer (the asking client has gone).
    void closeUnanswered();

    void onFunction(const QString &name, const QString &args, bool &handled) override;
    void attachedToScreen(const QString &screenName) override;

private:
    void setActiveModalForm(const QString &formName);

    SlGfwLabel *m_pMessageLabel = nullptr;
    SlGfwTextEdit *m_pMessageView = nullptr;
    SlGfwLabel *m_pInputLabel = nullptr;
    SlGfwTextEdit *m_pInputField = nullptr;
};
