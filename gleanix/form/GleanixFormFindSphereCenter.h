#pragma once

#include <SlGfwDialogForm.h>

#include <QString>

class SlGfwLabel;
class SlGfwLineEdit;
class SlGfwTextEdit;

// The find-sphere-center screen: the operator edits the probing part program and its three
// inputs, runs it (saved, copied to the NC, selected, inputs written to TVX_FINDSPHERE) and
// sees the measured sphere centre that the NC reports through the facade.
class GleanixFormFindSphereCenter final : public SlGfwDialogForm
{
    Q_OBJECT

public:
    GleanixFormFindSphereCenter(QWidget *parent, const QString &name, Qt::WindowFlags flags = {});
    ~GleanixFormFindSphereCenter() override;

    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;
    void onFunction(const QString &name, const QString &args, bool &handled) override;
    void attachedToScreen(const QString &screenName) override;

    // The program state from the NC: 1 executing, 2 finished with the centre x, y, z.
    void showResult(int state, double x, double y, double z);

private slots:
    void slotTextEditTextChanged();
    void slotLineEditTextChanged(const QString &newText, QWidget *source);

private:
    void createWidgets();
    void createLayout();
    SlGfwLineEdit *createLineEdit(SlGfwLabel *&pLabel, const QString &labelText,
                                  const QString &value, const QString &toolTip, bool bReadOnly);
    void loadProgram();
    bool saveProgram(const QString &file, QString &errInfo);
    bool readInputs(double &sphereRadius, double &probeRadius, int &workOffset) const;
    bool copyAndSelectProgram(const QString &localFile, const QString &ncFile, QString &errInfo);
    void runProgram();
    void failRun(const QString &programName, const QString &reason);
    void updateStatus();
    void updateRunSoftkey();

    bool m_refreshOnAttach = true;
    int m_programState = 0;
    bool m_cursorReset = false;
    SlGfwTextEdit *m_pProgramEdit = nullptr;
    SlGfwLabel *m_pSphereRadiusLabel = nullptr;
    SlGfwLineEdit *m_pSphereRadiusEdit = nullptr;
    SlGfwLabel *m_pProbeRadiusLabel = nullptr;
    SlGfwLineEdit *m_pProbeRadiusEdit = nullptr;
    SlGfwLabel *m_pWorkOffsetLabel = nullptr;
    SlGfwLineEdit *m_pWorkOffsetEdit = nullptr;
    SlGfwLabel *m_pCenterXLabel = nullptr;
    SlGfwLineEdit *m_pCenterXEdit = nullptr;
    SlGfwLabel *m_pCenterYLabel = nullptr;
    SlGfwLineEdit *m_pCenterYEdit = nullptr;
    SlGfwLabel *m_pCenterZLabel = nullptr;
    SlGfwLineEdit *m_pCenterZEdit = nullptr;
    QString m_loadedText;
};
