// The object commands (editor/objects) on this view: the view lends them its
// document, selection, zoom and modified flag, and routes their ids to them.
#include <algorithm>

#include "editor/objects/object_command_host.h"
#include "editor/objects/object_commands.h"
#include "editor/view/scene_view.h"

namespace zv {

namespace {

// Keeps no copies: each answer is read from the view at the time of the call, so the commands
// follow a document or selection that changes after registration. It holds a bare pointer, so the
// view must outlive it.
class ViewObjectHost : public ObjectCommandHost {
  public:
    explicit ViewObjectHost(CZenVuWnd& view) : m_view(&view) {}
    SceneDocument& ObjectDocument() override { return m_view->Document(); }
    // Looks for the selected address among the document's objects before handing it out. A pointer
    // left over from an object that has gone is compared but not dereferenced, and the caller gets
    // null, as with no selection.
    CVisualObject* SelectedObject() override {
        CVisualObject* selected = m_view->State().m_pSelected;
        const auto& objects = m_view->Document().m_objects;
        const bool listed = std::any_of(objects.begin(), objects.end(),
                                        [selected](const auto& object) { return object.get() == selected; });
        return listed ? selected : nullptr;
    }
    float CameraZoom() const override { return m_view->State().m_fZoom; }
    void MarkModified() override { m_view->State().m_bModified = 1; }
    QWidget* DialogParent() override { return m_view->window(); }

  private:
    CZenVuWnd* m_view;
};

}  // namespace

void CZenVuWnd::RegisterObjectCommands() {
    // The host comes first because the command object is built on a reference to it.
    m_objectHost = std::make_unique<ViewObjectHost>(*this);
    m_objectCommands = std::make_unique<CObjectCommands>(*m_objectHost);
    using Update = CObjectCommands::Update;
    for (const CObjectCommands::Command& command : CObjectCommands::Commands()) {
        const auto run = command.run;
        // Stays empty for a command with neither of the two update rules, and is registered that
        // way.
        std::function<void(CommandState&)> update;
        if (command.update == Update::NeedsSelection) {
            update = [this](CommandState& state) {
                state.enabled = m_objectHost->SelectedObject() != nullptr;
            };
        } else if (command.update == Update::Transparency) {
            // Without a selection the item keeps the state it has.
            update = [this](CommandState& state) {
                if (const CVisualObject* selected = m_objectHost->SelectedObject()) {
                    state.checkable = true;
                    state.checked = selected->m_bTransparent != 0;
                }
            };
        }
        RegisterCommand(
            command.id, [this, run] { (m_objectCommands.get()->*run)(); }, std::move(update));
    }
}

}  // namespace zv
