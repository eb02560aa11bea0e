#pragma once
// GLTFAsset: a glTF 2.0 model in its JSON form (".gltf") loaded as an asset —
// buffers, buffer views, accessors, images (texture assets), textures,
// materials (engine Materials), meshes (one vertex array per primitive),
// nodes (one Entity each, in a tree under the asset's root entity), skins,
// animations (gltf/animation.h) and scenes.
//
// Nothing fails the asset: every problem is logged and the element is skipped,
// left empty or left null. Everything the file says is checked before it is
// used, so that a hostile file cannot make the reader or the GPU read outside
// its buffers:
// - a buffer view must lie inside its buffer (64-bit arithmetic);
// - an accessor must lie inside its view — offset + stride × (count − 1) +
//   element size — and have a component type that fits its use; one that does
//   not is logged and counts as absent (valid == false);
// - an accessor without "bufferView" holds zeros, and a "sparse" block (on an
//   accessor with or without a view) replaces the elements it lists by its
//   values; such an accessor keeps its elements in bytes of its own, tightly
//   packed, which every use reads (the triangle walk, the animations, the skins
//   and the vertex arrays). A sparse block must name each element at most once,
//   in increasing order and below the accessor's count, and lie inside its
//   views; one that does not is logged and the accessor is not usable;
// - a primitive whose indices reach past its vertices, or whose attributes
//   have fewer elements than its positions, is logged and not drawn;
// - nodes form a forest: a child index out of range, a second parent or a link
//   that closes a cycle is refused, and so is a tree deeper than maxNodeDepth;
// - a skin's inverse bind matrices beyond its accessor are the identity.
// File references (buffer and image "uri") are percent-decoded, must stay
// inside the model's folder (isConfinedPath) and are read through the file
// system the asset was loaded from. Data URIs are decoded as Base64, their
// scheme, media type and "base64" in any case and with any parameters before
// "base64" (splitDataURI); bad Base64 leaves the buffer empty with an error,
// one of a type or an encoding the reader does not decode is named by an error
// giving its type, and one that is not well formed by an error naming the part
// that is wrong.
//
// Memory: each distinct source is read and decoded once — a buffer "uri", an
// image's data URI, file or buffer view range — and the elements that repeat
// it share it; a file is one source however its reference spells its path
// (resolvedPath), and a buffer that repeats a source logs its error too. The
// bytes of the buffers, of the accessors' own elements and of the decoded
// images together stay within memoryLimit: what would pass it is refused with
// an error and left empty (a buffer), not usable (an accessor) or not loaded
// (an image); nothing is allocated before it is counted.
//
// JSON null: "extras" are kept as the file gives them, whatever they hold (an
// element's extras pointer is null only when the member is absent; "extras":
// null is a value of type null, and nulls inside stay where they are). Any
// other member that is null is a value of the wrong type and is read as one
// (gltf/json.h): where a value of the wrong type is logged, so is null, in one
// line naming the member, and nothing else of the model is lost. A material's
// texture reference that is not an object (null among them) names no texture,
// with a warning naming it. A file whose JSON is valid but no object (a bare
// null, number, text, array or boolean) holds no model: an error says so.
//
// What is read: every accessor field but min/max; POSITION and NORMAL as
// floats, TEXCOORD_0 and WEIGHTS_0 as floats or normalised bytes and shorts,
// JOINTS_0 as bytes or shorts, indices of 8, 16 or 32 bits; all seven primitive
// modes, drawn in their own mode (strips and fans also walked as triangles,
// points and lines not); node matrices and translation/rotation/scale; skins
// with or without inverse bind matrices; translation, rotation and scale
// animations; base colour, metallic-roughness (scaled by its factors), normal
// and emissive textures and factors, emissive strength, doubleSided, alphaMode
// (BLEND blends, only MASK cuts by alpha) and alphaCutoff; images by data URI,
// file or buffer view; EXT_texture_webp.
//
// Checked per file, each one error naming the file: binary glTF (GLB) is not
// read; a version other than 2.x, or a minVersion above 2.0; the
// extensionsRequired the reader does not implement (all but EXT_texture_webp
// and KHR_materials_emissive_strength), by name. What can be read is read. A
// file without "asset" is read as 2.0.
//
// Not read, and named by one warning per file that uses it (Unread): texture
// coordinate sets other than TEXCOORD_0, vertex colours, TANGENT (normal
// mapping derives tangents), JOINTS_1/WEIGHTS_1, morph targets, STEP and
// CUBICSPLINE interpolation (played as linear), cameras, samplers with nearest
// filtering or wraps other than repeat, occlusion textures, the normal texture
// scale, a base colour alpha below 1 outside BLEND (drawn blended) or with a
// base colour texture (applied twice, as the opacity too), alphaCutoff
// outside MASK (cut all the same), nodes outside the default scene (every root
// hangs under the root entity), and the extensions used that change the model
// and that an object of the file carries (each node with a KHR_lights_punctual
// light names it), and joint weights that do not sum to 1 (below). Named by one
// line per animation (animation.h): channels that end at different times, each
// of which loops over its own last key (a warning); key times that are not
// finite, whose sampler is not played (an error); key times that are negative
// or do not increase, which play as they stand (a warning).
//
// A skinned mesh whose JOINTS_0 names a joint its skin does not have (invalid
// glTF) gets one warning per model, naming the largest such index; the
// skinning shaders draw those influences through the skin's last joint.
//
// Mended as it is read: joint weights (WEIGHTS_0) that do not sum to 1, as
// glTF wants, are scaled to sum to 1 when the primitive is read, as three.js
// does when it loads a skinned mesh (by the sum of their magnitudes; a vertex
// whose weights sum to 0 takes its first joint whole). Floats that sum to 1
// within 1e-5, and normalized bytes or shorts that scaling and rounding would
// not change, stay as they are, byte for byte. The weights accessor then holds
// its elements (counted against memoryLimit): a view it shares with other
// attributes is not written. A vertex with more than four influences (JOINTS_1,
// WEIGHTS_1, as Blender writes with "all influences") keeps its first four,
// whose weights sum to less than 1 without the rest: they are scaled the same
// way, and the warning says so (that the later influences are not read and
// the first four scaled for them), not that the weights break glTF's rule.
// Left without a word, as glTF lets a reader: accessor min/max (but one that
// is not an array of as many numbers as the accessor has components is named
// by a warning, as glTF-Transform writes [null] for a bound of NaN), "skeleton",
// coordinate and colour sets that nothing samples, custom attributes, asset
// metadata, used extensions whose data the file also holds plainly (mesh and
// image compression), that hold metadata only or that record how polygons
// were split into triangles (FB_ngon_encoding), and used extensions that no
// object of the file carries.
//
// Showing the model: its nodes' entities form a tree under rootEntity, but a
// World walks a flat list and updates and draws only the entities it lists,
// so adding rootEntity alone to a world draws nothing. Call addToWorld, which
// adds rootEntity and then every node's entity, parents before children, so
// that each world update makes every node's world matrix after its parent's;
// removeFromWorld takes them all out again, at the cost of what the model
// holds and one pass over the world's list, whatever the world's size. A model
// is shown once per world: a second addToWorld to the same world changes
// nothing and logs a warning. The world lists the entities and does not own
// them: they go with the asset, and leave the world then. Place the model by
// moving rootEntity.
// The model remembers the worlds it is shown in (until removeFromWorld, or
// until the world is deleted). A model shown before it has loaded appears in
// them when its main-thread part has run; a reload (release, then both parts)
// shows the new nodes there again, under a new rootEntity that keeps the old
// one's position, rotation and scale (or manual transformation). A reload that
// fails leaves nothing shown; the asset manager's error names the file.
//
// Threads: loadThreadSafePart runs on the loader thread and may load texture
// assets synchronously through the manager; vertex arrays and texture uploads
// are made only by loadThreadUnsafePart, on the main thread.

#include <corvale/graphics/drawable.h>
#include <corvale/graphics/globject.h>
#include <corvale/graphics/triangleset.h>
#include <corvale/resource/asset.h>

#include <ostrel/core/delegate.h>
#include <ostrel/math/matrix.h>
#include <ostrel/math/quaternion.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/listed.h>
#include <ostrel/memory/owner.h>
#include <ostrel/serialization/json.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace corvale {

class Entity;
class GLTFAnimation;
class Material;
class Texture;
class TextureAsset;
class World;

namespace gltf {
// glTF component types (the GL enumerants).
inline constexpr std::uint32_t byteType = 5120;
inline constexpr std::uint32_t unsignedByteType = 5121;
inline constexpr std::uint32_t shortType = 5122;
inline constexpr std::uint32_t unsignedShortType = 5123;
inline constexpr std::uint32_t unsignedIntType = 5125;
inline constexpr std::uint32_t floatType = 5126;
// Primitive modes (the GL enumerants too).
inline constexpr std::uint32_t points = 0;
inline constexpr std::uint32_t lines = 1;
inline constexpr std::uint32_t lineLoop = 2;
inline constexpr std::uint32_t lineStrip = 3;
inline constexpr std::uint32_t triangles = 4;
inline constexpr std::uint32_t triangleStrip = 5;
inline constexpr std::uint32_t triangleFan = 6;
// Bytes of one component; 0 for a type glTF does not have.
std::uint32_t componentSize(std::uint32_t componentType) noexcept;
// The "type" of accessor data type 1 to 7 (SCALAR … MAT4); "unsupported" for any other.
std::string_view dataTypeName(std::uint32_t dataType) noexcept;
// The component at `bytes` as a float. Normalized integers are converted as
// glTF defines: byte max(c / 127, −1), unsigned byte c / 255, short
// max(c / 32767, −1), unsigned short c / 65535 (unsigned int c / (2^32 − 1)),
// each a float division; other integers keep their value.
float componentAsFloat(const std::uint8_t* bytes, std::uint32_t componentType, bool normalized) noexcept;
// A "uri" percent-decoded; empty when an escape is malformed or decodes to a zero byte.
std::string percentDecode(std::string_view uri);
}  // namespace gltf

class GLTFBuffer : public ostrel::Owner {
public:
    explicit GLTFBuffer(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    virtual void fromArray(std::span<const std::uint8_t> data);
    // Reads the stream whole; a short read logs "Failed to read the buffer" and
    // leaves the buffer empty.
    virtual void fromStream(ostrel::InputStream& input);
    virtual void fromFile(ostrel::ReadOnlyFileSystem& fileSystem, std::string_view path);
    // False (the buffer empty) when the text is not valid Base64.
    virtual bool fromBase64(std::string_view text);

    // The buffer's bytes: its own, or those of the earlier buffer it shares.
    std::span<const std::uint8_t> data() const noexcept {
        return source != nullptr ? std::span<const std::uint8_t>(source->bytes)
                                 : std::span<const std::uint8_t>(bytes);
    }

    // Why the last read from a file, stream or Base64 text left the buffer empty.
    enum class Fault : std::uint8_t { none, fileNotFound, unreadable, invalidBase64 };
    // The error a fault is logged with, for the buffer at `index` of the file at `path`.
    static void logFault(Fault fault, std::size_t index, std::string_view path);

    std::vector<std::uint8_t> bytes;
    Fault fault = Fault::none;
    // The earlier buffer of the same "uri", whose bytes this one shares (its
    // own stay empty); null for a buffer that holds its own.
    const GLTFBuffer* source = nullptr;
    const ostrel::JSONValue* extras = nullptr;
};

class GLTFBufferView : public ostrel::Owner {
public:
    // The byte range is set only when offset + length lies inside the buffer.
    GLTFBufferView(GLTFBuffer* buffer, std::uint32_t offset, std::uint32_t length, std::uint32_t stride,
                   std::uint32_t target, ostrel::Owner* owner);

    GLTFBuffer* buffer = nullptr;
    std::uint32_t byteOffset = 0;
    std::uint32_t byteLength = 0;
    std::uint32_t byteStride = 0;
    std::uint32_t target = 0;
    std::span<const std::uint8_t> slice;
    const ostrel::JSONValue* extras = nullptr;
};

// Elements of an accessor read one at a time (the data may be strided and
// unaligned); the view is valid while the accessor and its buffer live. A
// slice of float vectors over integer components converts each component
// (gltf::componentAsFloat); any other slice reads the bytes as they are.
template <class T>
class GLTFSlice {
public:
    GLTFSlice() = default;
    GLTFSlice(const std::uint8_t* first, std::size_t count, std::size_t stride)
        : first_(first), count_(count), stride_(stride) {}
    GLTFSlice(const std::uint8_t* first, std::size_t count, std::size_t stride, std::uint32_t componentType,
              bool normalized)
        : first_(first),
          count_(count),
          stride_(stride),
          componentType_(componentType),
          normalized_(normalized) {}
    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    T operator[](std::size_t i) const noexcept {
        T value;
        const std::uint8_t* element = first_ + i * stride_;
        if (componentType_ == 0) {
            std::memcpy(&value, element, sizeof(T));
            return value;
        }
        float components[sizeof(T) / sizeof(float)];
        const std::size_t size = gltf::componentSize(componentType_);
        for (std::size_t k = 0; k < std::size(components); ++k)
            components[k] = gltf::componentAsFloat(element + k * size, componentType_, normalized_);
        std::memcpy(&value, components, sizeof(T));
        return value;
    }

private:
    const std::uint8_t* first_ = nullptr;
    std::size_t count_ = 0;
    std::size_t stride_ = 0;
    // The integer type converted to floats; 0 to read the bytes as they are.
    std::uint32_t componentType_ = 0;
    bool normalized_ = false;
};

class GLTFAccessor : public ostrel::Owner {
public:
    // Data types.
    static constexpr std::uint32_t unsupported = 0, scalar = 1, vec2 = 2, vec3 = 3, vec4 = 4, mat2 = 5,
                                   mat3 = 6, mat4 = 7;

    GLTFAccessor(GLTFBufferView* view, std::uint32_t dataType, std::uint32_t componentType,
                 std::uint32_t count, std::uint32_t byteOffset, ostrel::Owner* owner);

    GLTFBufferView* bufferView = nullptr;
    std::uint32_t dataType = unsupported;
    std::uint32_t numComponents = 1;
    std::uint32_t componentType = gltf::floatType;
    std::uint32_t count = 0;
    // The offset of the first element in the bytes the accessor reads: its
    // view's range, or 0 when it holds its elements.
    std::uint32_t byteOffset = 0;
    bool normalized = false;
    // Every element can be read: it lies inside the view's byte range, or the
    // accessor holds its elements.
    bool valid = false;
    // The elements of an accessor without a view or with a sparse block, count ×
    // elementSize() bytes; empty for one that reads its view.
    std::vector<std::uint8_t> elements;
    const ostrel::JSONValue* extras = nullptr;

    // Bytes of one element and between the starts of two.
    std::size_t elementSize() const noexcept;
    std::size_t stride() const noexcept;
    bool holdsElements() const noexcept { return !elements.empty(); }
    // Takes the elements into bytes of its own: a copy of the view's, or zeros
    // for an accessor without a view; byteOffset becomes 0 and the accessor is
    // valid. Nothing for an accessor of an unsupported type or of no elements.
    void holdElements();
    // Whether the accessor is valid and holds elements of this type and component type.
    bool holds(std::uint32_t type, std::uint32_t component) const noexcept {
        return valid && dataType == type && componentType == component;
    }
    // The count elements as T; empty when the accessor is not valid or its
    // elements are smaller than T. A T of floats (float, Vector2f, Quaternionf,
    // ...) over integer components reads them converted (gltf::componentAsFloat).
    template <class T>
    GLTFSlice<T> getSlice() const noexcept {
        if (!valid) return {};
        constexpr bool floats = !std::is_integral_v<T> && sizeof(T) % sizeof(float) == 0;
        if (floats && componentType != gltf::floatType) {
            if (sizeof(T) / sizeof(float) > numComponents || gltf::componentSize(componentType) == 0)
                return {};
            return GLTFSlice<T>(first(), count, stride(), componentType, normalized);
        }
        if (sizeof(T) > elementSize()) return {};
        return GLTFSlice<T>(first(), count, stride());
    }
    // Element i of an index accessor (unsigned byte, short or int); 0 for any other type.
    std::uint32_t index(std::size_t i) const noexcept;
    // Component k (below numComponents) of element i of unsigned bytes, shorts
    // or ints, such as a joint index of JOINTS_0; 0 for any other type.
    std::uint32_t component(std::size_t i, std::uint32_t k) const noexcept;

private:
    const std::uint8_t* first() const noexcept {
        return holdsElements() ? elements.data() : bufferView->slice.data() + byteOffset;
    }
};

class GLTFMeshPrimitive : public ostrel::Owner, public Drawable {
public:
    enum Attribute { position = 0, normal, texcoord0, joints0, weights0, indices, attributeCount };

    explicit GLTFMeshPrimitive(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    // Uploads the present attributes and indices into one vertex array (main thread).
    virtual void prepareVAO();
    void render(GraphicsState* state) override;
    // Deletes the vertex array and the buffers.
    void release() noexcept;

    // Accessors by Attribute; null when absent.
    GLTFAccessor* accessors[attributeCount] = {};
    Material* material = nullptr;
    GlVertexArray vao;
    GlBuffer buffers[attributeCount];
    bool present[attributeCount] = {};
    bool prepared = false;
    // What its vertices (or indices) make, drawn and walked: a gltf mode.
    std::uint32_t mode = gltf::triangles;
    // Cleared by the loader when the indices or attribute counts do not fit
    // the vertices, or the mode is none of glTF's: the primitive is then
    // neither drawn nor walked.
    bool drawable = true;
    // The smallest element count over the present attributes.
    std::uint32_t vertexCount = 0;
};

class GLTFMesh : public ostrel::Owner, public Drawable {
public:
    explicit GLTFMesh(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    // Each primitive with its material bound and the state's shader parameters set.
    void render(GraphicsState* state) override;

    std::string name;
    std::vector<GLTFMeshPrimitive*> primitives;
    const ostrel::JSONValue* extras = nullptr;
};

class GLTFSkin;

class GLTFNode : public ostrel::Owner, public TriangleSet {
public:
    GLTFNode(std::size_t index, ostrel::Owner* owner);

    // restMatrix := compose(rest translation, rotation, scale).
    virtual void updateTransformation();
    // localMatrix := restMatrix in matrix mode, else compose(pose values);
    // nothing is written when that leaves it as it is.
    virtual void updateLocalTransformation();
    // The parents' local matrices times this one's (computed without recursion).
    virtual ostrel::Matrix4x4f globalTransformation() const;
    // The triangles of the mesh carried by the entity's absolute matrix, and with
    // `recursive` those of the children in order; a non-zero result stops the walk.
    // The triangles of lists, strips and fans in glTF's order (a primitive
    // without indices takes its vertices in order); points and lines give none.
    virtual int forEachTriangle(const TriangleCallback& callback, bool recursive);
    int forEach(const TriangleCallback& callback) override { return forEachTriangle(callback, true); }

    std::size_t index = 0;
    std::string name;
    Entity* entity = nullptr;
    GLTFNode* parent = nullptr;
    std::vector<GLTFNode*> children;
    std::vector<std::uint32_t> childIndices;
    GLTFMesh* mesh = nullptr;
    GLTFSkin* skin = nullptr;
    std::int64_t skinIndex = -1;
    // 0 translation/rotation/scale, 1 matrix.
    std::uint32_t matrixMode = 0;
    ostrel::Vector3f restTranslation{0.0f, 0.0f, 0.0f};
    ostrel::Quaternionf restRotation = ostrel::Quaternionf::identity();
    ostrel::Vector3f restScale{1.0f, 1.0f, 1.0f};
    ostrel::Matrix4x4f restMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Vector3f poseTranslation{0.0f, 0.0f, 0.0f};
    ostrel::Quaternionf poseRotation = ostrel::Quaternionf::identity();
    ostrel::Vector3f poseScale{1.0f, 1.0f, 1.0f};
    ostrel::Matrix4x4f localMatrix = ostrel::Matrix4x4f::identity();
    const ostrel::JSONValue* extras = nullptr;

private:
    int ownTriangles(const TriangleCallback& callback);
};

class GLTFSkin : public ostrel::Owner {
public:
    explicit GLTFSkin(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    std::string name;
    std::vector<GLTFNode*> joints;
    // One per joint: the accessor's MAT4 elements, the identity where it has none.
    std::vector<ostrel::Matrix4x4f> inverseBindMatrices;
    GLTFAccessor* accessor = nullptr;
    // The first node that skins its mesh with this skin (null when none): the
    // poses take the joint matrices relative to it (animation.h).
    GLTFNode* node = nullptr;
    const ostrel::JSONValue* extras = nullptr;
};

class GLTFScene : public ostrel::Owner, public TriangleSet {
public:
    explicit GLTFScene(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    // The triangles of every root node and its subtree.
    int forEach(const TriangleCallback& callback) override;

    std::string name;
    std::vector<GLTFNode*> nodes;
    const ostrel::JSONValue* extras = nullptr;
};

class GLTFAsset : public Asset, public TriangleSet, public ostrel::ListHolder {
public:
    // Node trees deeper than this are cut (the deeper node becomes a root).
    static constexpr std::size_t maxNodeDepth = 256;
    // Bytes of buffers and decoded images that one model holds at most; the
    // creator may change it before loading.
    std::uint64_t memoryLimit = ostrel::DecodeLimits{}.maxBytes;
    // What the buffers and the images this model decoded hold.
    std::uint64_t memoryHeld = 0;

    explicit GLTFAsset(ostrel::Owner* owner);
    ~GLTFAsset() override;

    bool loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                            ostrel::ReadOnlyFileSystem& fileSystem, AssetManager& manager) override;
    bool loadThreadUnsafePart() override;
    void release() override;

    virtual void loadBuffers();
    virtual void loadBufferViews();
    virtual void loadAccessors();
    virtual void loadImages();
    virtual void loadTextures();
    virtual void loadMaterials();
    virtual void loadMeshes();
    virtual void loadNodes();
    virtual void loadSkins();
    virtual void loadAnimations();
    virtual void loadScenes();
    virtual void markTransparentEntities();
    // Shows the model in the world: rootEntity, then every node's entity,
    // parents before children (once per world; see the header's note). Before
    // the model has loaded, the world is remembered and shown to once it has.
    void addToWorld(World& world);
    // Takes out of the world every entity addToWorld put there, and forgets it.
    void removeFromWorld(World& world);
    // The triangles of every node, each node alone (no recursion).
    int forEach(const TriangleCallback& callback) override;
    // The first element of that name, or null.
    virtual GLTFNode* findNode(std::string_view name);
    virtual Material* findMaterial(std::string_view name);
    virtual GLTFMesh* findMesh(std::string_view name);
    virtual GLTFSkin* findSkin(std::string_view name);
    virtual GLTFAnimation* findAnimation(std::string_view name);
    virtual GLTFScene* findScene(std::string_view name);

    AssetManager* assetManager = nullptr;
    ostrel::ReadOnlyFileSystem* fileSystem = nullptr;
    std::string text;
    ostrel::JSONDocument* document = nullptr;
    // The file name up to its last path separator.
    std::string directory;
    std::vector<GLTFBuffer*> buffers;
    std::vector<GLTFBufferView*> bufferViews;
    std::vector<GLTFAccessor*> accessors;
    // Texture assets; null for an image that could not be read, so that the
    // indices of the images after it stay as the file gives them.
    std::vector<TextureAsset*> images;
    std::vector<Texture*> textures;
    std::vector<Material*> materials;
    std::vector<GLTFMesh*> meshes;
    std::vector<GLTFNode*> nodes;
    std::vector<GLTFSkin*> skins;
    std::vector<GLTFAnimation*> animations;
    std::vector<GLTFScene*> scenes;
    Entity* rootEntity = nullptr;

protected:
    // The top-level member of that name, or null.
    const ostrel::JSONValue* member(std::string_view name) const;
    // The path of a file reference next to the model in its one spelling
    // (resolvedPath), or empty with an error naming the `kind` ("Image",
    // "Buffer") when it would leave the model's folder, or when it is a data
    // URI this reader does not decode (the error names the data's type and
    // the element's index then).
    std::string referencePath(std::string_view uri, std::string_view kind, std::size_t index) const;
    // Counts bytes against memoryLimit; false, with an error naming `what` and
    // its index, when they would pass it (nothing is counted then).
    bool holdMemory(std::uint64_t bytes, std::string_view what, std::size_t index);
    // What a file can use that this reader does not read as glTF defines it and
    // that changes how the model looks or moves, or that breaks glTF's rules and
    // is mended: each one the file uses is named by one warning once the file
    // is loaded (the header's list says which).
    enum class Unread : std::uint8_t {
        textureCoordinateSet,
        vertexColours,
        tangents,
        jointInfluences,
        morphTargets,
        stepInterpolation,
        cubicSplineInterpolation,
        cameras,
        samplers,
        occlusion,
        normalScale,
        alphaWithoutBlend,
        alphaTwice,
        cutoffWithoutMask,
        otherScenes,
        weightSums,
        influencesRescaled,
        count
    };
    // Notes that the file uses the feature (named once, after loading).
    void noteUnread(Unread feature) noexcept { unread_ |= 1u << static_cast<unsigned>(feature); }

private:
    // The main-thread part of every image not uploaded yet.
    void loadImagesThreadUnsafePart();
    // An image file's texture asset (null when the file cannot be had) and the
    // error it came to, which the images that name the file log.
    struct ImageFile {
        TextureAsset* image = nullptr;
        std::string error;
    };
    // The texture asset of an image's data URI.
    TextureAsset* imageFromDataURI(std::string_view uri, const DataURI& data, std::size_t index);
    ImageFile imageFromFile(const std::string& path, std::size_t index);
    // Counts what an image that this model decoded holds; drops it beyond the limit.
    void holdImage(TextureAsset& image, std::size_t index);
    void loadPrimitive(GLTFMesh& mesh, const ostrel::JSONValue& json);
    void checkPrimitive(GLTFMeshPrimitive& primitive, std::string_view meshName);
    // Scales each vertex's joint weights that do not sum to 1 to sum to 1; the
    // accessor then holds its elements. True when any changed.
    bool normaliseWeights(GLTFAccessor& weights);
    void linkNodes();
    // rootEntity, then each node's entity, parents before children.
    void forEachShownEntity(ostrel::FunctionRef<void(Entity&)> visit);
    // The file-level lines: binary glTF, the version, required extensions.
    void checkFile(std::string_view fileName);
    // One warning per feature the file uses and this reader does not read.
    void warnUnread(std::string_view fileName) const;
    // Once skins and nodes are linked: one warning for a model whose skinned
    // mesh names, in JOINTS_0, a joint its skin does not have (invalid glTF;
    // the skinning shaders clamp such an index to the skin's last joint).
    void checkJointIndices(std::string_view fileName) const;

    // Adds to the world rootEntity and every node's entity it does not list yet.
    void showIn(World& world);
    void forgetListed(ostrel::Listed& object) override;

    // The worlds addToWorld was given, each once.
    ostrel::Array<World*> shownIn_;
    // The thread-safe part has run since the last release: addToWorld shows at once.
    bool readyToShow_ = false;
    // Where the released rootEntity stood, for the next one.
    struct Placement {
        ostrel::Vector3f position;
        ostrel::Quaternionf rotation;
        ostrel::Vector3f scale;
        bool manualTransformation = false;
        ostrel::Matrix4x4f transformation;
    };
    std::optional<Placement> placement_;

    std::uint32_t unread_ = 0;
    static_assert(static_cast<unsigned>(Unread::count) <= 32);
};

}  // namespace corvale
