// Command identifiers of the editor. The numbers are the editor's own command
// ids: menus, toolbar, context popups, accelerators and the Gif Settings bar all
// speak them, and the frame routes each to the view first.
#pragma once

namespace zv::cmd {

// File
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 32806;
inline constexpr int kSaveBitmap = 32780;
inline constexpr int kDependencies = 32854;
inline constexpr int kPack = 32860;
inline constexpr int kUnpack = 32861;
inline constexpr int kRecentFile = 57616;  // first recent-file entry; the next three follow
inline constexpr int kAppExit = 57665;
// Edit
inline constexpr int kCopyArea = 57634;
inline constexpr int kSceneRotation = 32823;
inline constexpr int kCreateGifLayout = 32831;
inline constexpr int kResetZoom = 32864;
inline constexpr int kCreateGifNow = 32821;  // Ctrl+Alt+G
inline constexpr int kEditUndo = 57643;      // also Ctrl+Z and Alt+Backspace
inline constexpr int kEditRedo = 57644;
// View
inline constexpr int kFitAll = 32865;
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;
inline constexpr int kRenderFlat = 32856;
inline constexpr int kRenderFlatUnlit = 32857;
inline constexpr int kRenderGouraud = 32859;
inline constexpr int kRenderWireframe = 32858;
// Help
inline constexpr int kQuickHelp = 32853;
inline constexpr int kAppAbout = 57664;
// Accelerators without a handler in the editor (their keys do nothing)
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditCut = 57635;
inline constexpr int kNextPane = 57680;
inline constexpr int kPrevPane = 57681;
// Interaction modes and scene commands (toolbar, context popups)
inline constexpr int kInsertObject = 32796;
inline constexpr int kModeMove = 32789;
inline constexpr int kModeRotate = 32790;
inline constexpr int kModeScale = 32791;
inline constexpr int kModeZPosition = 32792;
inline constexpr int kToolbarShadow = 32807;
inline constexpr int kModePan = 32771;
inline constexpr int kRestoreFrontView = 32781;
inline constexpr int kAnimate = 32818;
inline constexpr int kStopAnimating = 32819;
inline constexpr int kModeZoom = 32863;
inline constexpr int kToggleFullscreen = 32778;
// "Visual" popup
inline constexpr int kManualPosition = 32813;
inline constexpr int kRestoreOrientation = 32812;
inline constexpr int kManualRotation = 32814;
inline constexpr int kRestoreAll = 32849;
inline constexpr int kManualScale = 32848;
inline constexpr int kObjectColor = 32788;
inline constexpr int kTextureSelect = 32787;
inline constexpr int kTextureRemove = 32816;
inline constexpr int kTextureTransparent = 32834;
inline constexpr int kWrapSettings = 32805;
inline constexpr int kMaterial = 32804;
inline constexpr int kMotion = 32822;
inline constexpr int kToggleShadow = 32815;
inline constexpr int kDeleteObject = 32795;
inline constexpr int kProperties = 32855;
// "BK" popup
inline constexpr int kBackgroundColor = 32797;
inline constexpr int kBackgroundImage = 32798;
inline constexpr int kRemoveBackgroundImage = 32799;
inline constexpr int kShadowPlane = 32817;
// Gif Settings bar buttons
inline constexpr int kGifPreview = 1037;
inline constexpr int kGifCreate = 1038;
inline constexpr int kGifExit = 1039;
inline constexpr int kGifSetSize = 1040;
inline constexpr int kGifReset = 1043;

}  // namespace zv::cmd
