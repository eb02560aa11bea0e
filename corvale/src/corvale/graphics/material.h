#pragma once
// Material: how an entity's surface is drawn — shader, textures, colour and
// scalar factors, blending, colour and depth writes, culling.
//
// The passes bind an entity's material before its draw and unbind it after;
// while bound the shaders read it from GraphicsState::material. A material
// owns neither its shader nor its textures. unbind does not restore what was
// there before bind: it leaves depth and colour writes on, culling off and
// blending off on the five draw buffers. bind also sets the winding of front
// faces from the state's model matrix and the pass's mirror (state.h); unbind
// puts back the default winding.
//
// Who decides what. A pass states what it keeps for everything it draws in
// its state's switches (culling, colorMask, depthMask, blending), never by GL
// calls between a bind and its draw: a drawable may bind materials of its own
// (a glTF primitive's, an LOD level's), and each of those binds and unbinds
// would undo such calls. bind applies the material within the switches: it
// culls only where both the material and the pass allow it, turns colour and
// depth writes off where either asks, and blends as a transparent or additive
// material asks, or else as the pass's blending switch asks (an opaque
// material in a blending pass, a faded entity). A drawable binds a part's own
// material through PartBinding, which binds the entity's material again after
// the part, so the next part, and a part without a material, is drawn with
// what the pass and the entity asked.
//
// bind and unbind run inside a pass's draw. There they must not delete the
// entity drawn, its material, shader or drawable, a pass, a renderer or a
// world; delete such things from an update instead (a component's, the
// scene's onUpdate, a delayed call). The particle pass is the exception: the
// binds it makes for its particles may delete the entity that carries the
// particle system (with its material when the entity owns it), and a
// HolderWatch on the material tells it whether unbind may still be called.
// A material lists nothing; it is a ListHolder only to be watched so.
// Its shader, textures and sun light are plain pointers: they are deleted only
// after the materials that name them (or once the fields are cleared).

#include <ostrel/image/color.h>
#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/listed.h>
#include <ostrel/memory/owner.h>

#include <cstdint>
#include <string>

namespace corvale {

class Light;
class Shader;
class Texture;
struct GraphicsState;

enum class BlendMode : std::int32_t { Opaque = 0, Transparent = 1, Additive = 2 };
enum class ParallaxMode : std::int32_t { ParallaxNone = 0, ParallaxSimple = 1, ParallaxOcclusionMapping = 2 };
enum class ShadowFilter : std::int32_t { ShadowFilterNone = 0, ShadowFilterPCF = 1 };
enum class TextureMappingMode : std::int32_t { VertexUV = 0, Matcap = 1 };

class Material : public ostrel::Owner, public ostrel::ListHolder {
public:
    // Draw buffers whose blending a material sets (the G-buffer's targets; 0 alone for a window).
    static constexpr unsigned blendedDrawBuffers = 5;

    explicit Material(ostrel::Owner* owner);

    std::string name;
    Shader* shader = nullptr;
    Light* sun = nullptr;
    Texture* baseColorTexture = nullptr;
    Texture* roughnessMetallicTexture = nullptr;
    Texture* emissionTexture = nullptr;
    Texture* normalTexture = nullptr;
    Texture* heightTexture = nullptr;
    Texture* maskTexture = nullptr;
    ostrel::Color4f baseColorFactor{1.0f, 1.0f, 1.0f, 1.0f};
    bool linearColor = false;
    ostrel::Color4f emissionFactor{0.0f, 0.0f, 0.0f, 1.0f};
    ostrel::Vector3f normalFactor{0.0f, 0.0f, 1.0f};
    // Scale on the diagonal (elements 0 and 4), offset in the third column (6 and 7).
    ostrel::Matrix3x3f textureTransformation = ostrel::Matrix3x3f::identity();
    float heightFactor = 0.0f;
    float emissionEnergy = 1.0f;
    float opacity = 1.0f;
    float alphaTestThreshold = 0.5f;
    float roughnessFactor = 0.5f;
    float metallicFactor = 0.0f;
    float specularity = 1.0f;
    float subsurfaceScattering = 0.0f;
    float parallaxScale = 0.03f;
    float parallaxBias = -0.01f;
    float maskFactor = 1.0f;
    ParallaxMode parallaxMode = ParallaxMode::ParallaxNone;
    ShadowFilter shadowFilter = ShadowFilter::ShadowFilterPCF;
    BlendMode blendMode = BlendMode::Opaque;
    TextureMappingMode textureMappingMode = TextureMappingMode::VertexUV;
    bool shadeless = false;
    bool invertNormalY = true;
    bool useShadows = true;
    bool useFog = true;
    bool useCulling = true;
    bool sphericalNormal = false;
    bool celShading = false;
    bool rimLight = false;
    bool colorWrite = true;
    bool depthWrite = true;
    bool outputColor = true;
    bool outputNormal = true;
    bool outputPBR = true;
    bool outputEmission = true;

    // Not Opaque (additive counts as transparent).
    virtual bool isTransparent() const;
    virtual ostrel::Vector2f textureOffset() const { return textureOffset_; }
    // Also written into elements 6 and 7 of textureTransformation.
    virtual void setTextureOffset(ostrel::Vector2f offset);
    virtual ostrel::Vector2f textureScale() const { return textureScale_; }
    // Also written into elements 0 and 4 of textureTransformation.
    virtual void setTextureScale(ostrel::Vector2f scale);
    virtual void setTextureTransform(ostrel::Vector2f scale, ostrel::Vector2f offset);

    // Blending, culling, colour and depth writes for this material within the
    // pass's switches (see above), then state->material := this.
    virtual void bind(GraphicsState* state);
    // state->material := null; depth and colour writes on, culling and blending off.
    virtual void unbind(GraphicsState* state);
    // What unbind does here, for a draw whose material has gone.
    static void clearBinding(GraphicsState* state);
    // The blending of a pass that blends what it draws (its state's blending
    // switch): alpha over what is there, on the first `drawBuffers` buffers.
    static void blendOver(unsigned drawBuffers);

protected:
    void forgetListed(ostrel::Listed&) override {}

private:
    ostrel::Vector2f textureOffset_{0.0f, 0.0f};
    ostrel::Vector2f textureScale_{1.0f, 1.0f};
};

// The material of one part of a drawable (a glTF primitive, an LOD level),
// bound for the part's draw inside the binding its pass made for the entity.
// On leaving the scope it unbinds the part's material and binds the one that
// was bound before (the entity's), so what the pass and the entity asked holds
// again for the rest of the draw. A null material binds nothing.
class PartBinding {
public:
    PartBinding(Material* material, GraphicsState* state);
    ~PartBinding();
    PartBinding(const PartBinding&) = delete;
    PartBinding& operator=(const PartBinding&) = delete;

private:
    Material* material_;
    Material* outer_ = nullptr;
    GraphicsState* state_;
};

}  // namespace corvale
