#include "ui/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "export/build_info.h"
#include "ui/dialog_units.h"
#include "ui/hyperlink.h"
#include "ui_zenvu_about.h"
#include "ui_zvsaver_about.h"

namespace zv {

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What every layout has, found in the generated form.
struct FormControls {
    QLabel* icon;
    QLabel* title;
    QLabel* note;
    QLabel* rights1;
    QLabel* rights2;
    CHyperLink* mail;
    CHyperLink* home;
    QPushButton* ok;
};

template <class Form>
FormControls Controls(Form& form) {
    return {form.iconLabel,   form.titleLabel, form.noteLabel, form.rightsLine1,
            form.rightsLine2, form.linkMail,   form.linkHome,  form.okButton};
}

}  // namespace

CAboutDlg::CAboutDlg(AboutBoxInfo info, QWidget* parent) : QDialog(parent), m_info(std::move(info)) {
    FormControls controls{};
    if (m_info.layout == AboutLayout::Saver) {
        m_saverForm = std::make_unique<Ui::ZvSaverAboutDlg>();
        m_saverForm->setupUi(this);
        controls = Controls(*m_saverForm);
    } else {
        m_editorForm = std::make_unique<Ui::ZenVuAboutDlg>();
        m_editorForm->setupUi(this);
        controls = Controls(*m_editorForm);
    }
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_title = controls.title;
    m_note = controls.note;
    m_linkMail = controls.mail;
    m_linkHome = controls.home;
    // The texts the build settles: what the links show, and the notice of rights.
    controls.rights1->setText(Text(kRightsLine1));
    controls.rights2->setText(Text(kRightsLine2));
    m_linkMail->setText(Text(kContactText));
    m_linkHome->setText(Text(m_info.layout == AboutLayout::Saver ? kHomePageText : kHomePage));
    m_base = MapDialogFromUnits(this);

    const int side = qMin(controls.icon->width(), controls.icon->height());
    const int iconSize = side >= 32 ? 32 : side;
    controls.icon->setPixmap(m_info.icon.pixmap(iconSize, iconSize));
    // OK has the focus, as in any message box; the links are reached with Tab.
    controls.ok->setFocus();

    OnInitDialog();
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange() {
    // Attaching runs once; each link then takes its shown text as its target.
    m_linkHome->PreSubclassWindow();
    m_linkMail->PreSubclassWindow();
    m_note->setText(m_strNote);
    m_title->setText(m_strTitle);
}

void CAboutDlg::OnInitDialog() {
    DoDataExchange();
    m_strTitle = m_info.title;
    m_strNote = m_info.note;
    m_linkMail->SetLinkTarget("mailto:" + std::string(kContactText));
    m_linkHome->SetLinkTarget(std::string(kHomePage));
    DoDataExchange();
}

}  // namespace zv
