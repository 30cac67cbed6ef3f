#pragma once

#include "SlGfwGlobal.h"

#include <QWidget>

// Common base of the framework's forms: a widget known by its object name.
class SLGFW_EXPORT SlGfwBaseForm : public QWidget
{
    Q_OBJECT

public:
    // Result codes of searchImageFile.
    static constexpr long NoError = 0;
    static constexpr long ErrImageNotFound = -1;
    static constexpr long ErrBadImageName = -2;

    explicit SlGfwBaseForm(QWidget* parent = nullptr, const QString& name = QString(),
                           Qt::WindowFlags flags = Qt::WindowFlags());
    ~SlGfwBaseForm() override;

    // Finds an HMI image of the installation by its file name (for example
    // "fv_file.png") and gives its full path. The machine builder's images
    // (oem/sinumerik/hmi/ico/ico640) come before the HMI's own
    // (siemens/sinumerik/hmi/ico/ico640) when bWithOem is set. A name with a
    // folder part is refused, so that no file outside the image folders is found.
    long searchImageFile(const QString& fileName, QString& fullPath, bool bWithOem = true) const;
};
