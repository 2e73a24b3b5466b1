// CAboutDlg: the About box of both programs, each on its own layout (the
// editor's and the screensaver's dialog 100, resources/*/..._about.ui): the
// program icon, its title and version, the notice of rights, a note, and two
// links, the contact address ("mailto:") and the home page. The addresses and
// the notice are build settings (export/build_info.h), the same in both
// programs; the screensaver's home-page line shows a longer address text but
// opens the same page.
//
// Construction lays out the form (dialog units mapped to today's font) and runs
// OnInitDialog; DoModal shows it until OK (or Escape) closes it. Nothing is read
// back.
#pragma once

#include <memory>
#include <string>

#include <QDialog>
#include <QIcon>
#include <QSizeF>
#include <QString>

class QLabel;

namespace Ui {
class ZenVuAboutDlg;
class ZvSaverAboutDlg;
}  // namespace Ui

namespace zv {

class CHyperLink;

enum class AboutLayout { Editor, Saver };

struct AboutBoxInfo {
    AboutLayout layout = AboutLayout::Editor;
    QString title;  // control 1001: "ZenVu 3.0", "ZVSaver 3.0"
    QString note;   // control 1000
    QIcon icon;     // the program icon
};

class CAboutDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CAboutDlg(AboutBoxInfo info, QWidget* parent = nullptr);
    ~CAboutDlg() override;

    int DoModal() { return exec(); }

    CHyperLink* m_linkHome = nullptr;  // 1009
    CHyperLink* m_linkMail = nullptr;  // 1008
    QString m_strNote;                 // 1000
    QString m_strTitle;                // 1001

    QLabel* TitleLabel() const { return m_title; }
    QLabel* NoteLabel() const { return m_note; }
    // The dialog units' size in pixels the layout was mapped with.
    QSizeF BaseUnits() const { return m_base; }

  private:
    // Attaches the links on the first run; moves the strings into their labels.
    void DoDataExchange();
    void OnInitDialog();

    AboutBoxInfo m_info;
    std::unique_ptr<Ui::ZenVuAboutDlg> m_editorForm;
    std::unique_ptr<Ui::ZvSaverAboutDlg> m_saverForm;
    QLabel* m_title = nullptr;
    QLabel* m_note = nullptr;
    QSizeF m_base;
};

}  // namespace zv
