// A visual is anything a frame can carry and a viewport can draw: a mesh
// builder or a shadow. Frames hold visuals by shared_ptr; one visual may hang in
// several frames and is drawn once for each.
#pragma once

#include <string>

namespace rm {

class Visual {
  public:
    enum class Kind { MeshBuilder, Shadow };

    virtual ~Visual() = default;
    virtual Kind GetKind() const = 0;

    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

  protected:
    Visual() = default;
    Visual(const Visual&) = default;
    Visual& operator=(const Visual&) = default;

  private:
    std::string m_name;
};

}  // namespace rm
