#include "saver/saver_about.h"

#include <QIcon>

#include "saver/saver_resources.h"
#include "saver/saver_texts.h"
#include "ui/about_dlg.h"

namespace zv {

AboutBoxInfo SaverAboutInfo() {
    const QIcon icon = SaverIcon();
    // The note (control 1000) of the screensaver's box is a blank.
    return {AboutLayout::Saver, QString::fromLatin1(kSaverAboutTitle), QStringLiteral(" "), icon};
}

void ShowSaverAbout(QWidget* parent) {
    CAboutDlg dialog(SaverAboutInfo(), parent);
    dialog.DoModal();
}

}  // namespace zv
