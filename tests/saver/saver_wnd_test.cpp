// The saver's scene window: the header at once, one object per timer tick, the
// file closed after the last; the input rules that end the saver; the preview
// picture.
#include "saver/saver_wnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "saver/preview_wnd.h"
#include "saver_fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// Owns one scene window, which a test may also see delete itself.
class SaverSceneWndTest : public test::SaverTestBase {
  protected:
    // A window on a scene of n boxes, its device and scene made as on the first paint.
    CSaverSceneWnd* Open(int n, bool* created = nullptr) {
        test::WriteBoxScene(m_data, "s.zvw", n);
        // The scene names its mesh as box.x without a folder, so the working folder must be the
        // one that holds it.
        QDir::setCurrent(QString::fromStdString(m_data.string()));
        auto* window = new CSaverSceneWnd();
        window->resize(64, 48);
        window->m_strScenePath = (m_data / "s.zvw").string();
        const bool ok = window->CreateDevice();
        if (created) *created = ok;
        m_window = window;
        return window;
    }
    void TearDown() override {
        // The QPointer turns null when the window has deleted itself, and deleting null does
        // nothing, so this fits both ways a test can end. It comes before the base class resets
        // the settings and the folder.
        delete m_window.data();
        test::SaverTestBase::TearDown();
    }

    QPointer<CSaverSceneWnd> m_window;
};

TEST_F(SaverSceneWndTest, ReadsOneObjectPerTickAndClosesTheFileAfterTheLast) {
    CSaverSceneWnd* w = Open(3);
    ASSERT_TRUE(w->IsFirstPaintDone() || w->Context().m_pViewport);
    const fs::path scene = m_data / "s.zvw";
    // The header is read at once: the scene's background, no objects yet.
    EXPECT_EQ(w->BackgroundColor(), QColor(0, 0, 255));
    EXPECT_TRUE(w->IsReading());
    EXPECT_EQ(w->m_stream.m_nRecords, 3);
    EXPECT_EQ(w->Document().m_objects.size(), 0u);
    // One descriptor shows that the file stays open between ticks and is not opened anew for each
    // object.
    EXPECT_EQ(test::OpenDescriptorsOf(scene), 1);

    for (std::size_t tick = 1; tick <= 3; ++tick) {
        w->OnTimer();
        EXPECT_EQ(w->Document().m_objects.size(), tick);
        // Still true after the third object: the end is noticed only by the next tick, so a scene
        // of 3 objects takes 4 ticks until the file is closed.
        EXPECT_TRUE(w->IsReading());
    }
    w->OnTimer();
    EXPECT_FALSE(w->IsReading());
    EXPECT_EQ(test::OpenDescriptorsOf(scene), 0);
    EXPECT_EQ(w->Document().m_objects.size(), 3u);

    // The motion step runs on every engine tick: the scene turns.
    const rm::Matrix4 before = w->Context().m_pPivot->GetTransform();
    // The step is driven by hand, so the test does not depend on a timer or on the speed of the
    // machine.
    w->Context().m_pD3DRM->Tick(1.0f);
    EXPECT_NE(w->Context().m_pPivot->GetTransform(), before);
}

TEST_F(SaverSceneWndTest, AnEmptySceneStopsAtTheFirstTick) {
    CSaverSceneWnd* w = Open(0);
    // Even without objects the header alone does not end the reading; the first tick finds nothing
    // left and closes the file.
    EXPECT_TRUE(w->IsReading());
    w->OnTimer();
    EXPECT_FALSE(w->IsReading());
    EXPECT_EQ(test::OpenDescriptorsOf(m_data / "s.zvw"), 0);
}

TEST_F(SaverSceneWndTest, ClosingWhileReadingDeletesTheObjectsAndClosesTheFile) {
    CSaverSceneWnd* w = Open(3);
    w->OnTimer();
    // A weak pointer watches the frame without keeping it alive, so it expires only if the window
    // really let the object go.
    std::weak_ptr<rm::Frame> objectFrame = w->Document().m_objects[0]->m_pFrame;
    w->PostClose();
    QApplication::processEvents();
    // processEvents runs the posted close but does not carry out deferred deletions outside an
    // event loop, so they are sent by name.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_window.isNull());
    EXPECT_TRUE(objectFrame.expired());
    EXPECT_EQ(test::OpenDescriptorsOf(m_data / "s.zvw"), 0);
}

TEST_F(SaverSceneWndTest, AnOldSceneFileGivesTheVersionMessage) {
    // The length of 4 keeps the zero bytes, which a plain C string would cut off after the first
    // byte. The zeros behind it give the reader a file that does not end right after the version.
    test::WriteBytes(m_data / "old.zvw", std::string("\x02\x00\x00\x00", 4) + std::string(64, '\0'));
    auto* window = new CSaverSceneWnd();
    m_window = window;
    window->m_strScenePath = (m_data / "old.zvw").string();
    EXPECT_FALSE(window->CreateDevice());
    // The message starts with the full path of the scene.
    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<std::string>{window->m_strScenePath +
                                        " was not created with\nZenVu version 3 or greater."}));
}

// A box shown while the saver holds the keyboard could never be answered.
class GrabCheckingBoxes : public MessageBoxService {
  public:
    int Show(const MessageBoxRequest& request) override {
        m_texts.push_back(request.text);
        // The flag stays set once any box has found the keyboard or the mouse grabbed, so a later
        // box cannot hide it.
        m_grabbedWhileShown = m_grabbedWhileShown || QWidget::keyboardGrabber() || QWidget::mouseGrabber();
        return IDOK;
    }
    std::vector<std::string> m_texts;
    bool m_grabbedWhileShown = false;
};

TEST_F(SaverSceneWndTest, AMessageWhilePlayingFullScreenLetsTheInputGo) {
    test::WriteBoxScene(m_data, "s.zvw", 2);
    // The scene still names the mesh, so reading the first object fails inside OnTimer and brings
    // up the box under test.
    fs::remove(m_data / "box.x");
    QDir::setCurrent(QString::fromStdString(m_data.string()));
    auto* window = new CSaverSceneWnd();
    m_window = window;
    window->m_strScenePath = (m_data / "s.zvw").string();
    ASSERT_TRUE(window->CreateFullScreen());
    ASSERT_TRUE(window->CreateDevice());
    // Makes sure that the grab exists before the message; otherwise the check for a released one
    // would prove nothing.
    EXPECT_EQ(QWidget::keyboardGrabber(), window);

    GrabCheckingBoxes boxes;
    // Installed for a single tick. The earlier service is put back at once, because boxes is a
    // local object and must not stay installed after the test.
    MessageBoxService* before = SetMessageBoxService(&boxes);
    window->OnTimer();
    SetMessageBoxService(before);
    EXPECT_FALSE(boxes.m_texts.empty());
    EXPECT_FALSE(boxes.m_grabbedWhileShown);
    // The object that failed is dropped; the saver goes on and holds the input again.
    EXPECT_EQ(window->Document().m_objects.size(), 0u);
    EXPECT_TRUE(window->IsReading());
    EXPECT_EQ(QWidget::keyboardGrabber(), window);
}

// ---- ending on input ----

class SaverInputTest : public test::SaverTestBase {
  protected:
    // Every input test starts with a visible full-screen window that has seen no mouse position
    // yet.
    void SetUp() override {
        test::SaverTestBase::SetUp();
        // The input rules are CSaverWnd's; its scene needs no file, so the first
        // paint cannot fail (and end the event loops of the tests that follow).
        m_window = new CSaverWnd();
        ASSERT_TRUE(m_window->CreateFullScreen());
    }
    void TearDown() override {
        delete m_window.data();
        test::SaverTestBase::TearDown();
    }
    // True when the window is gone once the posted close has run.
    bool Closed() {
        // The close is posted, so it takes effect only when events are processed, and the deletion
        // that follows has to be sent separately.
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return m_window.isNull();
    }
    void Move(int x, int y) {
        // Sent straight to the window, with equal local and global positions, so the real pointer
        // plays no part.
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(m_window, &e);
    }

    QPointer<CSaverWnd> m_window;
};

TEST_F(SaverInputTest, TheFirstMousePositionIsKeptAndAMoveAwayEndsTheSaver) {
    // The first position only sets the reference. Repeating (10, 20) changes nothing, while (10,
    // 21), a single pixel away, ends the saver.
    Move(10, 20);
    EXPECT_EQ(m_window->m_ptFirstMouse, QPoint(10, 20));
    EXPECT_FALSE(Closed());
    Move(10, 20);
    EXPECT_FALSE(Closed());
    Move(10, 21);
    EXPECT_TRUE(Closed());
}

struct InputCase {
    const char* name;
    int key;  // 0: a button press instead
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButton button;
    bool ends;
};

class SaverInputCaseTest : public SaverInputTest, public testing::WithParamInterface<InputCase> {};

TEST_P(SaverInputCaseTest, KeysAndButtons) {
    const InputCase& c = GetParam();
    // Qt's key codes are not zero, so 0 is free to mark a case that presses a mouse button.
    if (c.key) {
        QKeyEvent e(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(m_window, &e);
    } else {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), c.button, c.button,
                      c.modifiers);
        QApplication::sendEvent(m_window, &e);
    }
    EXPECT_EQ(Closed(), c.ends);
}

// Shift alone ends the saver, but Alt alone and keys pressed with Alt do not. Of the buttons, the
// left, middle and right ones end it and the back button does not.
const InputCase kInputCases[] = {
    {"LetterKey", Qt::Key_A, Qt::NoModifier, Qt::NoButton, true},
    {"Escape", Qt::Key_Escape, Qt::NoModifier, Qt::NoButton, true},
    {"ShiftAlone", Qt::Key_Shift, Qt::ShiftModifier, Qt::NoButton, true},
    {"AltF4", Qt::Key_F4, Qt::AltModifier, Qt::NoButton, false},
    {"AltAlone", Qt::Key_Alt, Qt::AltModifier, Qt::NoButton, false},
    {"AltLetter", Qt::Key_X, Qt::AltModifier, Qt::NoButton, false},
    {"LeftButton", 0, Qt::NoModifier, Qt::LeftButton, true},
    {"MiddleButton", 0, Qt::NoModifier, Qt::MiddleButton, true},
    {"RightButton", 0, Qt::NoModifier, Qt::RightButton, true},
    {"BackButton", 0, Qt::NoModifier, Qt::BackButton, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, SaverInputCaseTest, testing::ValuesIn(kInputCases),
                         [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

TEST_F(SaverInputTest, TheWindowManagersCloseIsIgnored) {
    // close() sends a close event as a window manager's request would; the window refuses it and
    // stays visible.
    m_window->close();
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(SaverInputTest, InsideAnotherProgramsWindowInputDoesNotEndIt) {
    // With the flag off, neither the key nor the move from the first position (1, 1) to (50, 50)
    // may end it, though both would in the tests above.
    m_window->m_bEndOnInput = false;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(m_window, &key);
    Move(1, 1);
    Move(50, 50);
    EXPECT_FALSE(Closed());
}

// ---- the preview ----

TEST(PreviewWndTest, ThePictureIsStretchedOverTheWholeWindowAndInputChangesNothing) {
    const QImage picture = LoadPreviewPicture();
    ASSERT_EQ(picture.size(), QSize(CPreviewWnd::kPictureWidth, CPreviewWnd::kPictureHeight));
    EXPECT_EQ(picture.depth() == 24 || picture.format() == QImage::Format_RGB32, true);

    QPointer<CPreviewWnd> preview = new CPreviewWnd(true);
    // An exact factor of two puts the picture's point (80, 110) at (160, 220), so single pixels
    // can be compared.
    preview->resize(316, 236);
    // Both renderings use the same format, so the comparison of whole images at the end depends on
    // the pixels alone.
    QImage shown(preview->size(), QImage::Format_RGB32);
    preview->render(&shown);
    ASSERT_NE(preview->Bitmap(), nullptr);
    // Each picture pixel covers 2 × 2 window pixels: the strip at the left, the
    // dark background at the right.
    for (const QPoint p : {QPoint(3, 3), QPoint(150, 5), QPoint(80, 110)})
        EXPECT_EQ(shown.pixelColor(p * 2), picture.pixelColor(p)) << p.x() << "," << p.y();

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(preview, &key);
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(preview, &click);
    // Gives a close posted by the key or the click the chance to run, so that the check for a
    // deleted window means something.
    QApplication::processEvents();
    // Stops the test here if the window has gone, before it would be rendered through a null
    // pointer.
    ASSERT_FALSE(preview.isNull());
    QImage after(preview->size(), QImage::Format_RGB32);
    preview->render(&after);
    EXPECT_EQ(after, shown);
    delete preview.data();
}

}  // namespace
}  // namespace zv
