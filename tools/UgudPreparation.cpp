/*
 * Starts the virtual NC for one run, merges the definition block into its UGUD.DEF and has the NC
 * activate that file. run() leads through the steps in a fixed order: the file must be written
 * before it can be activated, and the NC is shut down last. The file travels through a local
 * temporary copy, since the merge works on text lines. Activation is asynchronous and is turned
 * into a plain call by a local event loop. Each failing step leaves its reason in errInfo.
 */
#include "UgudPreparation.h"

#include "Common.h"
#include "api/FormatErrorCode.h"
#include "form/UgudDefinitionMerge.h"

#include <SlPmActivateDefFiles.h>
#include <SlQFileSvc.h>
#include <VirtualNc.h>

#include <QEventLoop>
#include <QTemporaryDir>

namespace {

const QString UgudNcFile = QStringLiteral("//NC/DEF.DIR/UGUD.DEF");

// The formatted codes separated by commas; an empty list gives an empty text.
QString codeList(const QVector<long> &codes)
{
    QStringList texts;
    for (long code : codes)
        texts.append(formatErrorCode(code));
    return texts.join(QLatin1Char(','));
}

} // namespace

CUgudPreparation::CUgudPreparation(const QString &installDir, QObject *parent)
    : QObject(parent), m_installDir(installDir)
{
}

CUgudPreparation::~CUgudPreparation() = default;

bool CUgudPreparation::run(QString &errInfo)
{
    if (!CVirtualNc::initInstance(m_installDir, m_installDir + QStringLiteral("/nc/machine.json"), errInfo))
        return false;
    // Activation is skipped when writing failed. The result is kept in a variable because the NC
    // has to be shut down in both cases.
    const bool bOk = writeUgudFile(errInfo) && activate(errInfo);
    // Writes the retentive memory, which keeps the activated definitions.
    CVirtualNc::resetInstance();
    return bOk;
}

bool CUgudPreparation::writeUgudFile(QString &errInfo) const
{
    SlQFileSvc fileSvc;
    const long result = fileSvc.init();
    if (result != 0) {
        errInfo = QStringLiteral("Cannot init filesvc (%1)").arg(formatErrorCode(result));
        return false;
    }
    // The merge has several early returns; keeping it in a method of its own lets fini() follow
    // each of them.
    const bool bOk = mergeUgudFile(fileSvc, errInfo);
    fileSvc.fini();
    return bOk;
}

bool CUgudPreparation::mergeUgudFile(SlQFileSvc &fileSvc, QString &errInfo) const
{
    // The directory and the copy in it are deleted when this object goes out of scope, on the
    // error paths too.
    QTemporaryDir tempDir;
    const QString tempFile = tempDir.filePath(QStringLiteral("UGUD.tmp"));
    bool bExists = false;
    long result = fileSvc.exist(UgudNcFile, bExists);
    // Without a UGUD.DEF on the NC nothing is copied and lines stays empty, so the new text is
    // built from an empty file.
    if (result == 0 && bExists)
        result = fileSvc.copyFile(UgudNcFile, tempFile, true);
    QStringList lines;
    QString fileError;
    if (result != 0 || (bExists && !ReadTextFile(tempFile, lines, fileError, 0))) {
        // An error code of the file service takes precedence; with result 0 it was the local copy
        // that could not be read.
        errInfo = QStringLiteral("Cannot read %1 (%2)").arg(UgudNcFile, result ? formatErrorCode(result) : fileError);
        return false;
    }
    const QString text = CUgudDefinitionMerge::newFileText(CUgudDefinitionMerge::compare(lines));
    if (!WriteTextFile(tempFile, {text}, fileError)) {
        errInfo = QStringLiteral("Cannot write %1 (%2)").arg(tempFile, fileError);
        return false;
    }
    result = fileSvc.copyFile(tempFile, UgudNcFile, true);
    if (result != 0) {
        errInfo = QStringLiteral("Cannot write %1 (%2)").arg(UgudNcFile, formatErrorCode(result));
        return false;
    }
    return true;
}

bool CUgudPreparation::activate(QString &errInfo) const
{
    SlPmActivateDefFiles service;
    QEventLoop loop;
    bool bOk = false;
    // Two stages: the check started below reports its files here, and these are then activated.
    // When the activation is refused, the loop is ended here with bOk still false. The lambdas
    // capture locals by reference, which holds because this method stays in loop.exec() until the
    // job ends.
    connect(&service, &SlPmActivateDefFiles::JobData, &loop, [&](const QStringList &files, const QString &) {
        if (!service.ActivateDefinitionFiles(files, SlPmActivateDefFiles::ModeActivateKeepValues)) {
            errInfo = QStringLiteral("Cannot activate %1").arg(files.join(QLatin1Char(',')));
            loop.quit();
        }
    });
    connect(&service, &SlPmActivateDefFiles::JobCompleted, &loop,
            [&](const QVector<long> &codes, const QStringList &datas, bool bCanceled) {
                // Success means not canceled and no error codes; otherwise codes and data texts
                // both go into the message.
                bOk = !bCanceled && codes.isEmpty();
                if (!bOk)
                    errInfo = QStringLiteral("Cannot activate %1: %2 %3")
                                  .arg(UgudNcFile, codeList(codes), datas.join(QLatin1String("; ")));
                loop.quit();
            });
    // Called after both connections are made, so that no signal of the job is missed.
    if (!service.CheckForDefinitionFiles({UgudNcFile})) {
        errInfo = QStringLiteral("Cannot check %1").arg(UgudNcFile);
        return false;
    }
    loop.exec();
    return bOk;
}
