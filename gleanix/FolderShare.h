// Publishes a local folder as a Windows network share and gives the share trustee full access
// to it and to everything below it. The trustee is a security identifier in its string form
// ("S-1-1-0" for Everyone), a setting of the installation (CAppCfg::GetShareTrustee).
#pragma once

#include <QString>

#include <string>

// Shares a folder on a drive ("D:/tarvex"); any other path (network paths such as
// "//127.0.0.1/tarvex") is left alone and gives false without a log line. Logs the outcome.
bool shareFolder(const QString& folderPath, const QString& shareName, const QString& trustee);

// The Windows part of shareFolder, on wide strings.
bool shareFolderNative(const std::wstring& folderPath, const std::wstring& shareName,
                       const std::wstring& trustee, std::wstring& uncPath,
                       std::wstring& errInfo);

// Replaces the access list of one file or folder by full access for the trustee, inherited by
// files and sub-folders. Failures are ignored.
void grantFullAccess(const std::wstring& path, const std::wstring& trustee);

// grantFullAccess for everything below a folder (not the folder itself). Links are neither
// followed nor changed: they lead out of the shared tree or back into it.
void grantFullAccessRecursive(const std::wstring& folder, const std::wstring& trustee);
