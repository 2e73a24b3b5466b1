// Numbers no sane scene holds but a damaged file can: NaN and infinities in
// texture coordinates (a NaN wrap origin or drift), positions, normals and
// colours. The render must neither crash nor convert such a float to an
// integer (undefined: the sanitizer run checks float-cast-overflow); what it
// draws for them is left open.
#include <gtest/gtest.h>

#include <limits>

#include "engine/texture.h"
#include "engine/wrap.h"
#include "tests/engine/raster_scene_fixture.h"

namespace rm::testing {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::shared_ptr<Texture> Checker(int w, int h) {
    std::vector<std::uint32_t> texels(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = (i % 3) ? kRed : kBlack;
    return std::make_shared<Texture>(w, h, std::move(texels));
}

TEST(RasterNonFinite, EveryConversionToAnIntegerIsDefined) {
    const float wild[] = {kNaN, kInf, -kInf, 3.0e38f, -3.0e38f};
    const RenderQuality qualities[] = {kRenderGouraud, kRenderFlat, kRenderUnlitFlat, kRenderWireframe,
                                       RenderQuality{0}};
    for (float w : wild) {
        SCOPED_TRACE(w);
        for (const auto& texture : {Checker(8, 8), Checker(5, 3)}) {
            for (TextureFilter filter : {TextureFilter::Nearest, TextureFilter::Bilinear}) {
                for (RenderQuality quality : qualities) {
                    SceneFixture s;
                    s.device->SetQuality(quality);
                    s.device->SetTextureFilter(filter);
                    s.root->AddLight(s.engine->CreateLightRGB(LightType::Ambient, w, 1.0f, w));
                    auto quad = s.AddMesh(FacingQuad(-2, -2, 2, 2, 10));
                    quad->SetQuality(quality);
                    quad->SetTexture(texture);
                    texture->SetDecalTransparency(true);
                    // A flat wrap with a wild origin and offsets, as a drift gone wrong leaves it.
                    auto wrap =
                        s.engine->CreateWrap(WrapType::Flat, nullptr, w, w, 0, 0, 0, 1, 0, 1, 0, w, w, 1, 1);
                    if (wrap) wrap->Apply(*quad);
                    quad->SetPerspective(true);
                    s.Draw();
                    quad->SetPerspective(false);
                    s.Draw();
                    // Wild colours, normals and a wild corner.
                    auto& v = quad->MutableVertices();
                    v[0].u = w;
                    v[1].v = w;
                    v[2].normal = {w, w, w};
                    v[3].position.x = w;
                    quad->SetColorRGB(w, w, 0.5f);
                    s.Draw();
                }
            }
        }
    }
}

}  // namespace
}  // namespace rm::testing
