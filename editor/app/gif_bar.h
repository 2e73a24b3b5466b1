// CGifBar: the floating "Gif Settings" bar of the GIF layout. Its controls carry
// the editor's control ids: the frame count edit 1036, the buttons 1037 "&Preview",
// 1038 "&Create", the "Gif Size" group with the edits 1041 (width) and 1042
// (height) and the button 1040 "&Set", and the buttons 1043 "&Reset" and 1039
// "&Exit". A button press is sent as its id through the frame's command routing.
// The bar can only float; closing it leaves the GIF layout, like "&Exit".
#pragma once

#include <map>

#include <QDockWidget>
#include <QString>

class QLineEdit;
class QPushButton;

namespace zv {

class CGifBar : public QDockWidget {
    Q_OBJECT
  public:
    explicit CGifBar(QWidget* parent);

    QString ControlText(int id) const;
    void SetControlText(int id, const QString& text);
    QLineEdit* Edit(int id) const;
    QPushButton* Button(int id) const;
    // The ids of the buttons, in the bar's order.
    static const int kButtonIds[5];

  signals:
    void CommandRequested(int id);
    // The user closed the floating bar.
    void ClosedByUser();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::map<int, QLineEdit*> m_edits;
    std::map<int, QPushButton*> m_buttons;
};

}  // namespace zv
