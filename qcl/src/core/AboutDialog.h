// The about box: a logo, the program information built from the application's name, the caller's
// description and the organisation's name and domain (a link), the version with the build date, and
// OK. The main window runs it modally. GUI thread only.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class AboutDialog;
}

namespace qcl {

class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    void setText(const QString& description);
    // Loads the picture and fits it into 80 x 80, keeping its proportions.
    void setLogo(const QString& resourcePath);

private:
    std::unique_ptr<Ui::AboutDialog> _ui;
};

}  // namespace qcl
