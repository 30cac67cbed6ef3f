// Which local files a metrology client may check or fetch. NC paths go to the NC's own file
// service and are not limited here; a local file must lie inside a folder this installation
// names: the configured target, program and macro folders, the folder of the result file,
// the application folder's reports and logs, and the server library's journal folder. Links
// that lead out of those folders do not count. The server library adds its own rules: it
// never sends its secrets, and serves the further folders its settings name.
#pragma once

#include <QString>
#include <QStringList>

class CDownloadScope final {
public:
    CDownloadScope() = delete;

    static QStringList folders(const QString& appDir);
    // False with the reason in errInfo when the local path may not be read by a client.
    static bool allows(const QString& appDir, const QString& path, QString& errInfo);
};
