/*
 * Reads a glTF 2.0 JSON file into buffers, buffer views, accessors, materials, meshes, nodes,
 * skins, animations and scenes, and hangs the nodes' entities under one root entity.
 * loadThreadSafePart runs the load steps in a fixed order, because each step finds its references
 * by index in the lists that earlier steps filled. loadThreadUnsafePart then makes the GL buffers
 * and vertex arrays and shows the entities in every world that addToWorld recorded. Two pieces of
 * state run through the steps: memoryHeld, which holdMemory keeps under memoryLimit for every copy
 * of bytes, and the unread_ bits, which warnUnread turns into one warning each at the end.
 */
#include <corvale/resource/gltf/gltf.h>

#include <corvale/core/gl_loader.h>
#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shader.h>
#include <corvale/graphics/state.h>
#include <corvale/graphics/world.h>
#include <corvale/resource/gltf/animation.h>
#include <corvale/resource/gltf/json.h>

#include <ostrel/coding/base64.h>
#include <ostrel/core/checked.h>
#include <ostrel/core/numeric.h>
#include <ostrel/math/transformation.h>
#include <ostrel/memory/memory.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <limits>
#include <memory>
#include <type_traits>
#include <unordered_map>

namespace corvale {

using ostrel::JSONType;
using ostrel::JSONValue;
using ostrel::Matrix4x4f;
using ostrel::Quaternionf;
using ostrel::Vector2f;
using ostrel::Vector3f;
using namespace gltfjson;

namespace gltf {

// Bytes per component for glTF's component types. Any other code gives 0, and the accessor
// constructor and holdElements then treat the accessor as holding no usable elements.
std::uint32_t componentSize(std::uint32_t componentType) noexcept {
    switch (componentType) {
        case byteType:
        case unsignedByteType:
            return 1;
        case shortType:
        case unsignedShortType:
            return 2;
        case unsignedIntType:
        case floatType:
            return 4;
        default:
            return 0;
    }
}

// The text form of a data type, indexed by the data type's value. loadAccessors matches the file's
// "type" by looping from GLTFAccessor::scalar to mat4 over this table, so its order must follow
// those constants. Values past the end read as "unsupported".
std::string_view dataTypeName(std::uint32_t dataType) noexcept {
    static constexpr std::string_view names[] = {"unsupported", "SCALAR", "VEC2", "VEC3",
                                                 "VEC4",        "MAT2",   "MAT3", "MAT4"};
    return dataType < std::size(names) ? names[dataType] : names[0];
}

namespace {

// An integer component as a float; normalized: divided by the type's largest
// value, and for signed types at least −1.
template <class C>
float integerAsFloat(const std::uint8_t* bytes, bool normalized) noexcept {
    // memcpy instead of a cast through a pointer, because accessor bytes need not sit on the
    // component's alignment.
    C c;
    std::memcpy(&c, bytes, sizeof c);
    // Not normalized: the integer's own value, so an unsigned byte 200 gives 200.0.
    if (!normalized) return static_cast<float>(c);
    const float value = static_cast<float>(c) / static_cast<float>(std::numeric_limits<C>::max());
    // Only signed types can go below −1: an int8 of −128 gives −128/127 ≈ −1.008 and is clamped to
    // −1, while an int16 of 32767 gives exactly 1 and an uint8 of 255 gives 1.
    return std::is_signed_v<C> ? std::max(value, -1.0f) : value;
}

}  // namespace

// One component at `bytes` as a float. Float components are copied bit for bit and ignore
// `normalized`; an unknown component type gives 0.
float componentAsFloat(const std::uint8_t* bytes, std::uint32_t componentType, bool normalized) noexcept {
    switch (componentType) {
        case byteType:
            return integerAsFloat<std::int8_t>(bytes, normalized);
        case unsignedByteType:
            return integerAsFloat<std::uint8_t>(bytes, normalized);
        case shortType:
            return integerAsFloat<std::int16_t>(bytes, normalized);
        case unsignedShortType:
            return integerAsFloat<std::uint16_t>(bytes, normalized);
        case unsignedIntType:
            return integerAsFloat<std::uint32_t>(bytes, normalized);
        case floatType: {
            float value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
        default:
            return 0.0f;
    }
}

// Decodes %XX escapes, with hex digits in either case: "a%20b" gives "a b". A percent without two
// hex digits after it, or an escape that decodes to a NUL byte, makes the whole result empty, and
// referencePath refuses an empty result.
std::string percentDecode(std::string_view uri) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            out.push_back(uri[i]);
            continue;
        }
        // Both digits must lie inside the text: for "%4" at the end, i + 2 reaches the size and
        // the text is refused.
        if (i + 2 >= uri.size() || hex(uri[i + 1]) < 0 || hex(uri[i + 2]) < 0) return {};
        const char c = static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
        // An embedded NUL would end the path early for any C-string file call, so it refuses the
        // text instead.
        if (c == '\0') return {};
        out.push_back(c);
        // Skips the two digits just consumed; the loop's own increment passes the percent sign.
        i += 2;
    }
    return out;
}

}  // namespace gltf

// Accessor elements are read as these types.
static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12 && sizeof(Quaternionf) == 16 &&
              sizeof(Matrix4x4f) == 64);

namespace {

// The media types of a buffer's data URI.
constexpr std::string_view bufferMediaTypes[] = {"application/octet-stream", "application/gltf-buffer"};
// A parse error quotes the token it stopped at, which in a binary file can be most
// of the file: the log keeps its start.
constexpr std::size_t maxQuotedErrorBytes = 200;
// The first bytes of a binary glTF file.
constexpr std::string_view glbMagic = "glTF";

// Lets a unique_ptr give the stream back through ostrel::memory::Delete, the counterpart of the
// library's allocation, rather than through plain delete.
struct StreamDelete {
    void operator()(ostrel::InputStream* s) const noexcept { ostrel::memory::Delete(s); }
};

// Linear search over the list; the first element with that exact name wins when names repeat, null
// slots are skipped, and null means no match.
template <class T>
T* findByName(const std::vector<T*>& list, std::string_view name) {
    for (T* element : list)
        if (element != nullptr && element->name == name) return element;
    return nullptr;
}

}  // namespace

// ----------------------------------------------------------------- buffers

void GLTFBuffer::fromArray(std::span<const std::uint8_t> data) {
    // Copies the bytes in and clears any earlier fault, so a buffer can be refilled by code after
    // a failed load.
    bytes.assign(data.begin(), data.end());
    fault = Fault::none;
}

// Reads to the end of the stream under the default decode limits. A read that hit the limit, or
// that gave a byte count other than the stream's reported size, counts as unreadable.
void GLTFBuffer::fromStream(ostrel::InputStream& input) {
    bool tooLarge = false;
    const std::uint64_t size = input.size();
    bytes = readRest(input, ostrel::DecodeLimits{}, tooLarge);
    // A short read and a longer than reported one are treated alike: the buffer is not trusted to
    // match what the file's views expect.
    fault = tooLarge || bytes.size() != size ? Fault::unreadable : Fault::none;
    // On failure the bytes are dropped, so every view over this buffer finds it empty and logs
    // invalid bounds instead of reading partial data.
    if (fault != Fault::none) {
        logFault(fault, 0, {});
        bytes.clear();
    }
}

// stat comes first, so a path that does not exist never reaches openForInput. A missing file sets
// fileNotFound, logs it and leaves the bytes untouched.
void GLTFBuffer::fromFile(ostrel::ReadOnlyFileSystem& fileSystem, std::string_view path) {
    ostrel::FileStatus status;
    std::unique_ptr<ostrel::InputStream, StreamDelete> stream(
        fileSystem.stat(path, status) ? fileSystem.openForInput(path) : nullptr);
    if (!stream) {
        fault = Fault::fileNotFound;
        logFault(fault, 0, path);
        return;
    }
    fromStream(*stream);
}

// Decodes Base64 into the bytes. On failure the bytes are emptied and false is returned; the
// caller does the logging so that it can name the buffer's index.
bool GLTFBuffer::fromBase64(std::string_view text) {
    std::optional<std::vector<std::uint8_t>> decoded = ostrel::base64::decode(text);
    if (!decoded) {
        fault = Fault::invalidBase64;
        bytes.clear();
        return false;
    }
    fault = Fault::none;
    bytes = std::move(*decoded);
    return true;
}

// Logs one fault. `index` is used only by the Base64 message and `path` only by the file message.
// It is static because loadBuffers also calls it for a buffer that shares the bytes, and so the
// fault, of an earlier buffer.
void GLTFBuffer::logFault(Fault fault, std::size_t index, std::string_view path) {
    switch (fault) {
        case Fault::none:
            break;
        case Fault::fileNotFound:
            logger::logError("Buffer file \"", quotedName(path), "\" not found");
            break;
        case Fault::unreadable:
            logger::logError("Failed to read the buffer");
            break;
        case Fault::invalidBase64:
            logger::logError("Invalid Base64 data in buffer ", index);
            break;
    }
}

// Fields stay at their defaults and the slice stays empty when there is no buffer. A view whose
// range does not lie inside the buffer keeps an empty slice as well, and accessors treat an empty
// slice as unusable.
GLTFBufferView::GLTFBufferView(GLTFBuffer* buffer, std::uint32_t offset, std::uint32_t length,
                               std::uint32_t stride, std::uint32_t target, ostrel::Owner* owner)
    : ostrel::Owner(owner), buffer(buffer) {
    if (buffer == nullptr) return;
    byteOffset = offset;
    byteLength = length;
    byteStride = stride;
    this->target = target;
    const std::span<const std::uint8_t> bytes = buffer->data();
    const std::uint64_t size = bytes.size();
    // The end is summed in 64 bits, so offset + length cannot wrap around. The check refuses an
    // offset equal to the size even when the length is 0: offset 10 with length 0 on a 10-byte
    // buffer is logged as invalid.
    const std::uint64_t end = std::uint64_t{offset} + length;
    if (offset < size && end <= size) {
        slice = bytes.subspan(offset, length);
    } else {
        logger::logError("Invalid buffer view bounds");
    }
}

// Checks the accessor's elements against its view. `valid` is written only at the end, when every
// check passes, so each early return leaves it as it was initialised.
GLTFAccessor::GLTFAccessor(GLTFBufferView* view, std::uint32_t dataType, std::uint32_t componentType,
                           std::uint32_t count, std::uint32_t byteOffset, ostrel::Owner* owner)
    : ostrel::Owner(owner),
      bufferView(view),
      dataType(dataType),
      componentType(componentType),
      count(count),
      byteOffset(byteOffset) {
    // Components per element for unsupported, SCALAR, VEC2, VEC3, VEC4, MAT2, MAT3 and MAT4, in
    // the order of dataTypeName.
    static constexpr std::uint32_t components[] = {1, 1, 2, 3, 4, 4, 9, 16};
    numComponents = dataType < 8 ? components[dataType] : 1;
    const std::uint32_t size = gltf::componentSize(componentType);
    if (view == nullptr || view->slice.empty() || dataType == unsupported || size == 0 || count == 0) return;
    const std::uint32_t viewStride = view->byteStride;
    // Offsets and strides on the component's alignment, strides as glTF bounds them.
    if (byteOffset % size != 0 || viewStride % size != 0) return;
    // A stride of 0 means packed elements. A stride that is set must hold a whole element and stay
    // within 252 bytes, the glTF bound.
    if (viewStride != 0 && (viewStride < elementSize() || viewStride > 252)) return;
    // The start of the last element, computed with overflow checks; count − 1 cannot wrap here
    // because a count of 0 returned above. Example: 3 VEC3 floats with stride 12 and offset 0 put
    // the last element at 24 and the end at 36, which must not exceed the view's slice.
    const auto last = ostrel::checkedMul(std::uint64_t{count} - 1, std::uint64_t{stride()});
    if (!last) return;
    const auto end = ostrel::checkedAdd(*last, std::uint64_t{byteOffset} + elementSize());
    valid = end && *end <= view->slice.size();
}

// Component size times component count: a VEC3 of floats is 12 bytes, and an unknown component
// type gives 0.
std::size_t GLTFAccessor::elementSize() const noexcept {
    return std::size_t{gltf::componentSize(componentType)} * numComponents;
}

// Elements the accessor holds itself are packed, so the stride is the element size. Otherwise it
// is the view's stride, or the element size when the view gives none.
std::size_t GLTFAccessor::stride() const noexcept {
    return !holdsElements() && bufferView != nullptr && bufferView->byteStride != 0 ? bufferView->byteStride
                                                                                    : elementSize();
}

// Copies the elements into packed storage of the accessor's own. When the accessor was not valid
// (for instance, it had no view) the storage stays all zeros, which is glTF's value for an
// accessor without a buffer view. The call is skipped when the type, size or count is unusable, or
// when the elements are already held, so calling it twice copies once.
void GLTFAccessor::holdElements() {
    const std::size_t size = elementSize();
    if (dataType == unsupported || size == 0 || count == 0 || holdsElements()) return;
    std::vector<std::uint8_t> own(std::size_t{count} * size, 0);
    if (valid) {
        const std::uint8_t* from = first();
        const std::size_t step = stride();
        // Gathers each element from its strided place in the view into consecutive places.
        for (std::size_t i = 0; i < count; ++i) std::memcpy(own.data() + i * size, from + i * step, size);
    }
    elements = std::move(own);
    // The offset now counts from the start of the own storage. prepareVAO passes byteOffset as the
    // attribute's offset into the uploaded bytes, so it must be 0 there.
    byteOffset = 0;
    valid = true;
}

namespace {

// An unsigned byte, short or int index; 0 for any other type.
std::uint32_t readIndex(const std::uint8_t* bytes, std::uint32_t type) noexcept {
    // Reads one index component through memcpy, since the bytes need not be aligned. Other
    // component types, floats included, give 0.
    switch (type) {
        case gltf::unsignedByteType:
            return bytes[0];
        case gltf::unsignedShortType: {
            std::uint16_t value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
        case gltf::unsignedIntType: {
            std::uint32_t value;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
        default:
            return 0;
    }
}

}  // namespace

// The first component of element i, as an unsigned index.
std::uint32_t GLTFAccessor::index(std::size_t i) const noexcept {
    return component(i, 0);
}

// Out of range, a component index past the element, or an accessor that is not valid all give 0
// rather than reading past the data. Float components also read as 0, through readIndex.
std::uint32_t GLTFAccessor::component(std::size_t i, std::uint32_t k) const noexcept {
    if (!valid || i >= count || k >= numComponents) return 0;
    return readIndex(first() + i * stride() + k * gltf::componentSize(componentType), componentType);
}

// ------------------------------------------------------------------ meshes

void GLTFMeshPrimitive::prepareVAO() {
    // Releases any earlier GL objects first, so preparing again does not leak them. An attribute
    // counts as present only on a drawable primitive with an accessor that holds elements or has
    // view bytes.
    release();
    for (int k = 0; k < attributeCount; ++k) {
        const GLTFAccessor* accessor = accessors[k];
        present[k] = drawable && accessor != nullptr &&
                     (accessor->holdsElements() ||
                      (accessor->bufferView != nullptr && !accessor->bufferView->slice.empty()));
        if (!present[k]) continue;
        // An accessor's own elements, or the whole range of its view.
        const std::span<const std::uint8_t> bytes = accessor->holdsElements()
                                                        ? std::span<const std::uint8_t>(accessor->elements)
                                                        : accessor->bufferView->slice;
        buffers[k] = makeGlBuffer(k == indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, bytes.data(),
                                  bytes.size());
    }
    // The element array binding belongs to vertex array state. Clearing it before the new array is
    // bound keeps a buffer bound during the uploads out of the array; the array gets its own index
    // buffer after the attributes.
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    vao = GlVertexArray::generate();
    gl.glBindVertexArray(vao.name());
    // Vertex attribute slots lie below the `indices` slot. A missing attribute is disabled and
    // given a constant: position at the origin, normal +Z, texture coordinates 0, joints all joint
    // 0 as integers, and 0 for anything else.
    for (GLuint k = 0; k < static_cast<GLuint>(indices); ++k) {
        if (!present[k]) {
            gl.glDisableVertexAttribArray(k);
            switch (k) {
                case position:
                    gl.glVertexAttrib3f(k, 0.0f, 0.0f, 0.0f);
                    break;
                case normal:
                    gl.glVertexAttrib3f(k, 0.0f, 0.0f, 1.0f);
                    break;
                case texcoord0:
                    gl.glVertexAttrib2f(k, 0.0f, 0.0f);
                    break;
                case joints0:
                    gl.glVertexAttribI4ui(k, 0, 0, 0, 0);
                    break;
                default:
                    gl.glVertexAttrib4f(k, 0.0f, 0.0f, 0.0f, 0.0f);
                    break;
            }
            continue;
        }
        const GLTFAccessor& a = *accessors[k];
        gl.glEnableVertexAttribArray(k);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[k].name());
        // The accessor's byte offset into the uploaded bytes, handed to GL as a pointer value.
        // glTF component type codes are GL's type enums, so componentType passes through
        // unchanged.
        const void* offset = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a.byteOffset));
        // Stride 0 tells GL the elements are packed, which is how own elements are stored.
        const auto stride = static_cast<GLsizei>(a.holdsElements() ? 0 : a.bufferView->byteStride);
        // Joint indices use the integer pointer, so the shader receives them as integers and not
        // converted to floats.
        if (k == joints0) {
            gl.glVertexAttribIPointer(k, static_cast<GLint>(a.numComponents), a.componentType, stride,
                                      offset);
        } else {
            // `normalized` maps integer components to 0..1 (or −1..1), so texture coordinates
            // stored as unsigned bytes arrive as fractions.
            gl.glVertexAttribPointer(k, static_cast<GLint>(a.numComponents), a.componentType,
                                     a.normalized ? GL_TRUE : GL_FALSE, stride, offset);
        }
    }
    // Recorded in the vertex array, so render only needs to bind the array.
    if (present[indices]) gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[indices].name());
    // Unbinds the array first, then the buffers, so later buffer binds cannot change this array.
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    prepared = true;
}

// Draws nothing until prepared, or when the primitive is not drawable. With indices it draws the
// index accessor's count from its byte offset. Without indices it draws vertexCount vertices in
// order, which checkPrimitive sets to the smallest attribute count. Without either, nothing is
// drawn.
void GLTFMeshPrimitive::render(GraphicsState*) {
    if (!prepared || !drawable) return;
    gl.glBindVertexArray(vao.name());
    if (present[indices]) {
        const GLTFAccessor& a = *accessors[indices];
        gl.glDrawElements(mode, static_cast<GLsizei>(a.count), a.componentType,
                          reinterpret_cast<const void*>(static_cast<std::uintptr_t>(a.byteOffset)));
    } else if (present[position]) {
        gl.glDrawArrays(mode, 0, static_cast<GLsizei>(vertexCount));
    }
    gl.glBindVertexArray(0);
}

// Frees the vertex array and every attribute buffer, and marks the primitive as not prepared so
// render skips it until prepareVAO runs again.
void GLTFMeshPrimitive::release() noexcept {
    vao.release();
    for (GlBuffer& buffer : buffers) buffer.release();
    prepared = false;
}

// Each primitive draws under its own material binding: PartBinding lives for one loop pass. When
// the state has a shader, its parameters are bound around each draw. A null state is allowed and
// draws without a shader.
void GLTFMesh::render(GraphicsState* state) {
    for (GLTFMeshPrimitive* primitive : primitives) {
        const PartBinding binding(primitive->material, state);
        Shader* shader = state != nullptr ? state->shader : nullptr;
        if (shader != nullptr) shader->bindParameters(state);
        primitive->render(state);
        if (shader != nullptr) shader->unbindParameters(state);
    }
}

// ------------------------------------------------------------------- nodes

GLTFNode::GLTFNode(std::size_t index, ostrel::Owner* owner) : ostrel::Owner(owner), index(index) {
    // Each node owns one entity, which the node's transformation and mesh are copied to and which
    // linkNodes joins into the entity tree.
    entity = ostrel::memory::New<Entity>(this);
}

// Remakes the rest matrix from the rest translation, rotation and scale. The local matrix is left
// as it is.
void GLTFNode::updateTransformation() {
    restMatrix = ostrel::transformation::translationRotationScale(restTranslation, restRotation, restScale);
}

// A node read from a "matrix" (matrixMode 1) always uses that rest matrix. Any other node uses its
// current pose values, so animations move only nodes given as translation, rotation and scale.
void GLTFNode::updateLocalTransformation() {
    // Written only when it changes: poses on other threads may read it.
    ostrel::assignChanged(localMatrix,
                          matrixMode == 1 ? restMatrix
                                          : ostrel::transformation::translationRotationScale(
                                                poseTranslation, poseRotation, poseScale));
}

// Multiplies each ancestor's local matrix on the left, giving root × … × parent × local. It costs
// one product per level and uses the local matrices as they stand, without remaking them.
Matrix4x4f GLTFNode::globalTransformation() const {
    Matrix4x4f result = localMatrix;
    for (const GLTFNode* p = parent; p != nullptr; p = p->parent) result = p->localMatrix * result;
    return result;
}

namespace {

// How many triangles `corners` corners make in a mode: lists take three at a
// time, strips and fans share corners, points and lines make none.
std::size_t triangleCount(std::uint32_t mode, std::size_t corners) noexcept {
    switch (mode) {
        case gltf::triangles:
            return corners / 3;
        case gltf::triangleStrip:
        case gltf::triangleFan:
            return corners >= 3 ? corners - 2 : 0;
        default:
            return 0;
    }
}

// The corners of triangle k as glTF orders them, which keeps the winding of
// the list's first triangle: a strip's odd triangles swap their last two.
std::array<std::size_t, 3> triangleCorners(std::uint32_t mode, std::size_t k) noexcept {
    // Strip examples: triangle 0 is {0, 1, 2} and triangle 1 is {1, 3, 2}, so every triangle faces
    // the same way. Fan triangle k is {k + 1, k + 2, 0}.
    switch (mode) {
        case gltf::triangleStrip:
            return {k, k + 1 + k % 2, k + 2 - k % 2};
        case gltf::triangleFan:
            return {k + 1, k + 2, 0};
        default:
            return {3 * k, 3 * k + 1, 3 * k + 2};
    }
}

}  // namespace

// Hands the callback each triangle of the node's own mesh, with positions and normals carried by
// the entity's absolute transformation as last computed. Positions are taken as the accessor
// stores them. A nonzero callback result stops the walk and is returned; 0 means every triangle
// was visited.
int GLTFNode::ownTriangles(const TriangleCallback& callback) {
    if (mesh == nullptr) return 0;
    const Matrix4x4f& m = entity->absoluteTransformation;
    for (const GLTFMeshPrimitive* primitive : mesh->primitives) {
        const GLTFAccessor* indices = primitive->accessors[GLTFMeshPrimitive::indices];
        const GLTFAccessor* positions = primitive->accessors[GLTFMeshPrimitive::position];
        if (!primitive->drawable || positions == nullptr) continue;
        // Without indices the vertices are taken in order, as many as are drawn.
        const std::size_t corners = indices != nullptr ? indices->count : primitive->vertexCount;
        const std::size_t count = triangleCount(primitive->mode, corners);
        if (count == 0) continue;
        const GLTFSlice<Vector3f> p = positions->getSlice<Vector3f>();
        const GLTFAccessor* normals = primitive->accessors[GLTFMeshPrimitive::normal];
        // Missing normals and texture coordinates give +Z and (0, 0) per corner. The same default
        // applies to a vertex past a shorter normal or coordinate accessor.
        const GLTFSlice<Vector3f> n =
            normals != nullptr ? normals->getSlice<Vector3f>() : GLTFSlice<Vector3f>();
        const GLTFAccessor* uvs = primitive->accessors[GLTFMeshPrimitive::texcoord0];
        const GLTFSlice<Vector2f> t = uvs != nullptr ? uvs->getSlice<Vector2f>() : GLTFSlice<Vector2f>();
        for (std::size_t k = 0; k < count; ++k) {
            const std::array<std::size_t, 3> at = triangleCorners(primitive->mode, k);
            ostrel::Triangle triangle;
            for (std::size_t j = 0; j < 3; ++j) {
                // The loader checked every index against the vertex count.
                const std::size_t v = indices != nullptr ? indices->index(at[j]) : at[j];
                triangle.v[j] = m.transformPoint(p[v]);
                triangle.n[j] = m.transformDirection(v < n.size() ? n[v] : Vector3f(0.0f, 0.0f, 1.0f));
                triangle.t[j] = v < t.size() ? t[v] : Vector2f(0.0f, 0.0f);
            }
            // The face normal is the mean of the three transformed corner normals, not
            // renormalised.
            triangle.normal = (triangle.n[0] + triangle.n[1] + triangle.n[2]) / 3.0f;
            if (const int result = callback(triangle); result != 0) return result;
        }
    }
    return 0;
}

// Without `recursive`, only this node's mesh. With it, a preorder walk of the node's subtree on an
// explicit stack, so deep trees cannot exhaust the call stack.
int GLTFNode::forEachTriangle(const TriangleCallback& callback, bool recursive) {
    if (!recursive) return ownTriangles(callback);
    // Depth first in child order, without recursion.
    std::vector<GLTFNode*> stack{this};
    while (!stack.empty()) {
        GLTFNode* node = stack.back();
        stack.pop_back();
        if (const int result = node->ownTriangles(callback); result != 0) return result;
        // Children are pushed in reverse, so the first child is popped, and visited, first.
        stack.insert(stack.end(), node->children.rbegin(), node->children.rend());
    }
    return 0;
}

// Walks the subtree of each node the scene lists, in list order. A node listed twice, or listed
// inside another listed subtree, is walked again.
int GLTFScene::forEach(const TriangleCallback& callback) {
    for (GLTFNode* node : nodes)
        if (const int result = node->forEachTriangle(callback, true); result != 0) return result;
    return 0;
}

// ------------------------------------------------------------------- asset

GLTFAsset::GLTFAsset(ostrel::Owner* owner) : Asset(owner) {}

// Unlists the asset from the worlds before freeing their records, so no world keeps a link to the
// asset; release then frees the model.
GLTFAsset::~GLTFAsset() {
    // The model goes for good: no world waits for it any more.
    unlistAll();
    shownIn_.free();
    release();
}

// A top-level member of the JSON root. Null when no document was parsed (for binary glTF, or
// before loading), which turns every load step into a walk over nothing.
const JSONValue* GLTFAsset::member(std::string_view name) const {
    return document != nullptr ? field(&document->root, name) : nullptr;
}

// Turns a file URI into a path inside the model's folder, or returns empty after logging why. Data
// URIs never name files: they log either why they cannot be split or their media type.
std::string GLTFAsset::referencePath(std::string_view uri, std::string_view kind, std::size_t index) const {
    // A data URI of a type or an encoding the reader does not decode is no file.
    if (const std::optional<DataURIParts> parts = splitDataURI(uri)) {
        if (!parts->fault.empty())
            logger::logError(kind, " ", index, ": the data URI ", parts->fault);
        else
            logger::logError(kind, " ", index, " is a data URI of type \"", quotedName(parts->mediaType), "\"",
                             parts->base64 ? "" : " not in Base64 (no \";base64\" before the comma)",
                             ", which is not decoded");
        return {};
    }
    const std::string decoded = gltf::percentDecode(uri);
    // A scheme ("http:", "file:") or anything that leaves the model's folder is refused.
    const std::size_t colon = decoded.find(':');
    const std::size_t slash = decoded.find_first_of("/\\");
    const bool scheme = colon != std::string::npos && (slash == std::string::npos || colon < slash);
    if (decoded.empty() || scheme || !isConfinedPath(decoded)) {
        logger::logError(kind, " file \"", quotedName(uri), "\" is outside the model's folder");
        return {};
    }
    // One spelling per file, so that a file named many ways is read once.
    return resolvedPath(directory.empty() ? decoded : directory + "/" + decoded);
}

// Loads everything that needs no GL: release empties an earlier load, and each step after it reads
// lists filled by the steps before it (views need buffers, accessors views, meshes accessors and
// materials, nodes meshes, skins nodes and accessors). Problems are logged and loading continues,
// so the return value is always true.
bool GLTFAsset::loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                                   ostrel::ReadOnlyFileSystem& fs, AssetManager& manager) {
    release();
    assetManager = &manager;
    fileSystem = &fs;
    rootEntity = ostrel::memory::New<Entity>(this);
    // release saved the old root entity's placement; the new root entity takes it back, so a
    // reload keeps the model where it was put.
    if (placement_) {
        rootEntity->position = placement_->position;
        rootEntity->rotation = placement_->rotation;
        rootEntity->scale = placement_->scale;
        rootEntity->manualTransformation = placement_->manualTransformation;
        rootEntity->transformation = placement_->transformation;
        placement_.reset();
    }
    // The folder is everything before the last slash or backslash, and empty for a bare file name.
    const std::size_t separator = fileName.find_last_of("/\\");
    directory =
        separator == std::string_view::npos ? std::string() : std::string(fileName.substr(0, separator));
    bool tooLarge = false;
    // A file over the decode limit is still parsed from what was read, after the error.
    const std::vector<std::uint8_t> bytes = readRest(input, ostrel::DecodeLimits{}, tooLarge);
    if (tooLarge) logger::logError("glTF file \"", fileName, "\" is too large");
    text.assign(bytes.begin(), bytes.end());
    // A broken file gives whatever part of the tree was read. Binary glTF is not
    // JSON text: its bytes are not parsed, and it holds no model.
    const bool binary = text.starts_with(glbMagic);
    // Binary files get no document, so member() gives null and the load steps below find nothing
    // to read.
    if (!binary) document = ostrel::memory::New<ostrel::JSONDocument>(text);
    if (binary)
        logger::logError("glTF file \"", fileName, "\" is binary glTF (GLB), which is not read");
    else if (!document->isValid)
        logger::logError("glTF file \"", fileName, "\" is not valid JSON (",
                         logger::printable(document->error.slice(), maxQuotedErrorBytes),
                         "); only what comes before the fault is loaded");
    else if (document->root.type != ostrel::JSONType::object)
        logger::logError("glTF file \"", fileName, "\" is not a JSON object; it holds no model");
    checkFile(fileName);
    loadBuffers();
    loadBufferViews();
    loadAccessors();
    loadImages();
    loadTextures();
    loadMaterials();
    loadMeshes();
    loadNodes();
    loadSkins();
    checkJointIndices(fileName);
    loadAnimations();
    loadScenes();
    markTransparentEntities();
    warnUnread(fileName);
    readyToShow_ = true;
    return true;
}

namespace {

// "major.minor" as two numbers; empty for any other text.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parseVersion(std::string_view text) {
    std::uint32_t parts[2] = {0, 0};
    for (std::uint32_t& part : parts) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), part);
        if (error != std::errc() || end == text.data()) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        // A dot must follow the first number only; after the second, the text must be empty.
        if (&part == &parts[0]) {
            if (!text.starts_with('.')) return std::nullopt;
            text.remove_prefix(1);
        }
    }
    if (!text.empty()) return std::nullopt;
    return std::pair{parts[0], parts[1]};
}

// The values of an array of extension names that are not names in `known`,
// each once.
std::vector<const JSONValue*> extensionsBesides(const JSONValue* names,
                                                std::span<const std::string_view> known) {
    std::vector<const JSONValue*> out;
    forEachElement(names, [&](const JSONValue& name) {
        if (name.type == JSONType::string && std::ranges::find(known, stringOf(&name)) != known.end()) return;
        const std::string text = indexText(&name);
        if (std::ranges::none_of(out, [&](const JSONValue* seen) { return indexText(seen) == text; }))
            out.push_back(&name);
    });
    return out;
}

// Each value as the file writes it: a name in double quotes, null as null.
std::string nameList(const std::vector<const JSONValue*>& names) {
    std::string out;
    for (const JSONValue* name : names) out += (out.empty() ? "" : ", ") + indexText(name);
    return out;
}

// The extensions this reader implements.
constexpr std::string_view implementedExtensions[] = {"EXT_texture_webp", "KHR_materials_emissive_strength"};
// And those it can leave out when a file does not require them: a file that
// only uses them carries what they replace (compressed geometry and image
// formats), they hold nothing a model shows (metadata) or they only record how
// the file's polygons were split into its triangles. KHR_lights_punctual is
// named by each node that has a light.
constexpr std::string_view ignorableExtensions[] = {"EXT_texture_webp",
                                                    "KHR_materials_emissive_strength",
                                                    "KHR_draco_mesh_compression",
                                                    "EXT_meshopt_compression",
                                                    "KHR_meshopt_compression",
                                                    "KHR_texture_basisu",
                                                    "EXT_texture_avif",
                                                    "KHR_xmp_json_ld",
                                                    "KHR_xmp",
                                                    "FB_ngon_encoding",
                                                    "KHR_lights_punctual"};

// The names of the extensions that objects of the file carry: the members of
// every "extensions" object, at any depth, outside "extras" (the application's
// own data), each once. Walked with a stack of its own, not recursion.
std::vector<std::string_view> carriedExtensions(const JSONValue& root) {
    std::vector<std::string_view> names;
    std::vector<const JSONValue*> pending{&root};
    while (!pending.empty()) {
        const JSONValue* value = pending.back();
        pending.pop_back();
        if (value->type == JSONType::array) {
            forEachElement(value, [&](const JSONValue& element) { pending.push_back(&element); });
            continue;
        }
        if (value->type != JSONType::object || value->members == nullptr) continue;
        value->members->forEach([&](std::string_view key, JSONValue*& member) {
            if (member == nullptr || key == "extras") return 0;
            if (key == "extensions" && member->type == JSONType::object && member->members != nullptr)
                member->members->forEach([&](std::string_view name, JSONValue*&) {
                    if (std::ranges::find(names, name) == names.end()) names.push_back(name);
                    return 0;
                });
            pending.push_back(member);
            return 0;
        });
    }
    return names;
}

}  // namespace

// Only logs; loading goes on whatever the version says. A version outside 2.x, such as "1.0" or a
// text that does not parse, is an error. A minVersion above 2.0 (such as "2.1") or one that does
// not parse is also an error. "2.1" as version with no minVersion passes.
void GLTFAsset::checkFile(std::string_view fileName) {
    // A file without "asset" is read as glTF 2.0, as it stands.
    if (const JSONValue* asset = member("asset")) {
        const JSONValue* version = field(asset, "version");
        const auto v = parseVersion(stringOf(version));
        if (version == nullptr) {
            logger::logError("glTF file \"", fileName, "\" gives no glTF version");
        } else if (!v || v->first != 2) {
            logger::logError("glTF file \"", fileName, "\" is glTF version ", indexText(version),
                             "; only glTF 2.x is read");
        } else if (const JSONValue* least = field(asset, "minVersion")) {
            const auto m = parseVersion(stringOf(least));
            if (!m || *m > std::pair<std::uint32_t, std::uint32_t>{2, 0})
                logger::logError("glTF file \"", fileName, "\" needs glTF version ", indexText(least),
                                 " (minVersion); this reader reads 2.0");
        }
    }
    // Required extensions this reader does not implement are named in one error line.
    const std::vector<const JSONValue*> missing =
        extensionsBesides(member("extensionsRequired"), implementedExtensions);
    if (!missing.empty())
        logger::logError("glTF file \"", fileName,
                         "\" requires extensions that are not read: ", nameList(missing));
}

// Bit k of unread_ selects message k, so the messages must follow the order of the Unread
// enumerators; the static_assert ties their counts together.
void GLTFAsset::warnUnread(std::string_view fileName) const {
    static constexpr std::string_view messages[] = {
        "a second texture coordinate set (texCoord 1 or more), which is not read: its textures are "
        "sampled with TEXCOORD_0",
        "vertex colours (COLOR_0), which are not read",
        "vertex tangents (TANGENT), which are not read: normal textures follow tangents derived from the "
        "texture coordinates",
        "more than four joint influences per vertex (JOINTS_1, WEIGHTS_1), which are not read",
        "morph targets, which are not read",
        "STEP animation interpolation, which is played as LINEAR",
        "CUBICSPLINE animation interpolation, which is played as LINEAR between its values",
        "cameras, which are not read",
        "texture samplers with nearest filtering or wraps other than repeat, which are not read: "
        "textures repeat and filter linearly",
        "occlusion textures, which are not read",
        "a normal texture scale other than 1, which is not read",
        "a base colour alpha below 1 without alphaMode BLEND, which is drawn blended",
        "a base colour alpha below 1 with a base colour texture, which is applied twice (as the colour's "
        "alpha and as the opacity)",
        "alphaCutoff without alphaMode MASK, which cuts by alpha all the same",
        "nodes outside its default scene, which hang under the model's root entity with the others",
        "joint weights (WEIGHTS_0) that do not sum to 1, which are scaled to sum to 1",
        "more than four joint influences on vertices whose first four weights (WEIGHTS_0) are scaled to "
        "sum to 1, since the fifth and later influences are not read",
    };
    static_assert(std::size(messages) == static_cast<std::size_t>(Unread::count));
    for (std::size_t k = 0; k < std::size(messages); ++k)
        if ((unread_ >> k) & 1u) logger::logWarning("Model \"", fileName, "\" uses ", messages[k]);
    // Extensions the file may be read without: named when they change the model.
    std::vector<std::string_view> known(std::begin(ignorableExtensions), std::end(ignorableExtensions));
    forEachElement(member("extensionsRequired"),
                   [&](const JSONValue& name) { known.push_back(stringOf(&name)); });
    // Extensions declared as used that are neither ignorable nor required.
    std::vector<const JSONValue*> unread = extensionsBesides(member("extensionsUsed"), known);
    // Declared and carried by nothing: nothing of the model is left out.
    if (!unread.empty()) {
        // Reached only when the list is non-empty, which needs a parsed document with
        // "extensionsUsed", so the document is never null here.
        const std::vector<std::string_view> carried = carriedExtensions(document->root);
        std::erase_if(unread, [&](const JSONValue* name) {
            // Names that are not strings, or that no object carries, are dropped; only extensions
            // some object really uses are warned about.
            return name->type != JSONType::string || std::ranges::find(carried, stringOf(name)) == carried.end();
        });
    }
    if (!unread.empty())
        logger::logWarning("Model \"", fileName, "\" uses extensions that are not read: ", nameList(unread));
}

// The GL half of loading: a vertex array for every primitive and the image uploads. The model then
// enters every world recorded by addToWorld, but only after a thread-safe part finished.
bool GLTFAsset::loadThreadUnsafePart() {
    for (GLTFMesh* mesh : meshes)
        for (GLTFMeshPrimitive* primitive : mesh->primitives) primitive->prepareVAO();
    loadImagesThreadUnsafePart();
    // The worlds it was shown in before it loaded, or before a reload.
    if (readyToShow_) {
        // Walks the recorded worlds through ListWalk rather than iterating shownIn_ directly.
        ostrel::ListWalk walk(*this, shownIn_);
        while (World* world = walk.next()) showIn(*world);
    }
    return true;
}

// Deletes what loading made, children before the objects they refer to: scenes and animations
// before the skins and nodes they name, meshes before accessors, views before buffers.
void GLTFAsset::release() {
    // Children before what they refer to; the entities go with their nodes.
    auto drop = [this](auto& list) {
        for (auto* element : list)
            if (element != nullptr) deleteOwnedObject(element);
        list.clear();
    };
    drop(scenes);
    drop(animations);
    drop(skins);
    drop(nodes);
    drop(meshes);
    drop(accessors);
    drop(bufferViews);
    drop(buffers);
    if (rootEntity != nullptr) {
        // The root entity's position, rotation, scale and transformation are kept, so the next
        // load restores where the model was placed.
        placement_ = Placement{rootEntity->position, rootEntity->rotation, rootEntity->scale,
                               rootEntity->manualTransformation, rootEntity->transformation};
        deleteOwnedObject(rootEntity);
    }
    rootEntity = nullptr;
    readyToShow_ = false;
    // Images and textures stay with the asset manager; materials with the asset.
    images.clear();
    textures.clear();
    materials.clear();
    if (document != nullptr) ostrel::memory::Delete(document);
    document = nullptr;
    text.clear();
    text.shrink_to_fit();
    // The memory count and the unread notes start again from zero for the next load.
    memoryHeld = 0;
    unread_ = 0;
}

// Reserves `bytes` against the model's limit, or logs and refuses. The test never overflows: bytes
// above the limit fail first, then held > limit − bytes. Example: limit 100, held 60, asking 50
// fails because 60 > 50.
bool GLTFAsset::holdMemory(std::uint64_t bytes, std::string_view what, std::size_t index) {
    if (bytes > memoryLimit || memoryHeld > memoryLimit - bytes) {
        logger::logError(what, " ", index, " would pass the model's memory limit of ", memoryLimit, " bytes");
        return false;
    }
    memoryHeld += bytes;
    return true;
}

// Reads every buffer. Each buffer is pushed before anything can fail, so buffers keep their file
// indices even when their bytes cannot be read.
void GLTFAsset::loadBuffers() {
    // Each distinct data URI and file is read once; a buffer that names it
    // again shares the bytes of the first, and logs the error the first came
    // to as its own. Files go by the one spelling referencePath gives them.
    std::unordered_map<std::string_view, GLTFBuffer*> dataURIs;
    std::unordered_map<std::string, GLTFBuffer*> files;
    forEachElement(member("buffers"), [&](const JSONValue& json) {
        const std::size_t index = buffers.size();
        auto* buffer = ostrel::memory::New<GLTFBuffer>(this);
        buffer->extras = field(&json, "extras");
        buffers.push_back(buffer);
        const std::string_view uri = stringOf(field(&json, "uri"));
        // Data URIs of the buffer types in Base64 are decoded; any other is named by referencePath.
        const std::optional<DataURIParts> parts = splitDataURI(uri);
        // Only Base64 data URIs of a buffer media type are decoded here. Any other data URI goes
        // to referencePath, which logs it and gives no path.
        const bool decoded = parts && parts->fault.empty() && parts->base64 &&
                             std::ranges::find(bufferMediaTypes, parts->mediaType) != std::end(bufferMediaTypes);
        // The bytes are counted before they are read (as the text or the file
        // says them), and again as they came.
        auto read = [&](std::uint64_t expected, auto&& fill) {
            if (!holdMemory(expected, "Buffer", index)) return;
            fill();
            memoryHeld -= expected;
            if (!holdMemory(buffer->bytes.size(), "Buffer", index)) buffer->bytes = {};
        };
        // A repeated URI or file points at the first buffer's bytes and logs the first buffer's
        // fault again under its own index.
        auto share = [&](const GLTFBuffer& first, std::string_view path) {
            buffer->source = &first;
            GLTFBuffer::logFault(first.fault, index, path);
        };
        if (decoded) {
            const auto [first, fresh] = dataURIs.try_emplace(uri, buffer);
            if (!fresh) {
                share(*first->second, {});
                return;
            }
            const std::string_view base64 = parts->data;
            // Three bytes per four Base64 characters, an upper bound because of padding: 8
            // characters reserve 6 bytes.
            read(base64.size() / 4 * 3, [&] {
                if (!buffer->fromBase64(base64)) GLTFBuffer::logFault(buffer->fault, index, {});
            });
        } else if (!uri.empty()) {
            const std::string path = referencePath(uri, "Buffer", index);
            if (path.empty()) return;
            const auto [first, fresh] = files.try_emplace(path, buffer);
            if (!fresh) {
                share(*first->second, path);
                return;
            }
            ostrel::FileStatus status;
            // A file that stat cannot find reserves 0, and fromFile then logs it as not found.
            read(fileSystem->stat(path, status) ? status.sizeInBytes : 0,
                 [&] { buffer->fromFile(*fileSystem, path); });
        }
    });
}

// A view that names no usable buffer is still pushed, with an empty slice, so later views keep
// their indices.
void GLTFAsset::loadBufferViews() {
    forEachElement(member("bufferViews"), [&](const JSONValue& json) {
        GLTFBuffer* buffer =
            byIndex(buffers, field(&json, "buffer"), "Can't create buffer view for nonexistent buffer ");
        auto* view = ostrel::memory::New<GLTFBufferView>(
            buffer, asU32(field(&json, "byteOffset")), asU32(field(&json, "byteLength")),
            asU32(field(&json, "byteStride")), asU32(field(&json, "target")), this);
        view->extras = field(&json, "extras");
        bufferViews.push_back(view);
    });
}

namespace {

// A sparse block as read: `count` indices of `indexType` and as many elements.
struct SparseBlock {
    std::uint32_t count = 0;
    std::uint32_t indexType = 0;
    const std::uint8_t* indices = nullptr;
    const std::uint8_t* values = nullptr;
};

// The `size` bytes that the "indices" or "values" of a sparse block read from
// their view; null, with why in `fault`, when they are not there.
const std::uint8_t* sparseBytes(const JSONValue* part, const std::vector<GLTFBufferView*>& views,
                                std::uint64_t size, std::string& fault) {
    const JSONValue* viewIndex = field(part, "bufferView");
    const std::optional<std::uint64_t> v = asIndex(viewIndex);
    if (viewIndex == nullptr || !v || *v >= views.size()) {
        fault = viewIndex == nullptr ? "name no buffer view"
                                     : "name a nonexistent buffer view " + indexText(viewIndex);
        return nullptr;
    }
    const std::span<const std::uint8_t> slice = views[static_cast<std::size_t>(*v)]->slice;
    const std::optional<std::uint64_t> offset = asIndex(field(part, "byteOffset"));
    if (!offset || *offset > slice.size() || size > slice.size() - *offset) {
        fault = "do not fit buffer view " + std::to_string(*v);
        return nullptr;
    }
    return slice.data() + *offset;
}

// The sparse block of an accessor checked against it and its views; empty,
// with the error logged naming accessor `index`, when any part is missing or
// does not fit.
std::optional<SparseBlock> readSparse(const JSONValue& json, const GLTFAccessor& accessor,
                                      const std::vector<GLTFBufferView*>& views, std::size_t index) {
    // Logs one line that says why, and returns an empty optional that converts to the function's
    // return type.
    auto refuse = [index](const auto&... why) {
        logger::logError("Accessor ", index, ": its sparse block ", why..., "; the accessor is not usable");
        return std::nullopt;
    };
    if (json.type != JSONType::object) return refuse("is not an object");
    SparseBlock block;
    const JSONValue* countValue = field(&json, "count");
    const std::optional<std::uint64_t> count = asIndex(countValue);
    if (countValue == nullptr) return refuse("has no count");
    if (!count || *count == 0 || *count > accessor.count)
        return refuse("count ", indexText(countValue), " is not from 1 to the accessor's count ",
                      accessor.count);
    block.count = static_cast<std::uint32_t>(*count);
    const JSONValue* indices = field(&json, "indices");
    const JSONValue* values = field(&json, "values");
    if (indices == nullptr) return refuse("has no indices");
    if (values == nullptr) return refuse("has no values");
    const JSONValue* typeValue = field(indices, "componentType");
    if (typeValue == nullptr) return refuse("indices have no component type");
    block.indexType = asU32(typeValue);
    if (block.indexType != gltf::unsignedByteType && block.indexType != gltf::unsignedShortType &&
        block.indexType != gltf::unsignedIntType)
        return refuse("indices have component type ", indexText(typeValue),
                      ", not an unsigned byte, short or int (5121, 5123, 5125)");
    const std::uint32_t indexSize = gltf::componentSize(block.indexType);
    std::string fault;
    block.indices = sparseBytes(indices, views, std::uint64_t{block.count} * indexSize, fault);
    if (block.indices == nullptr) return refuse("indices ", fault);
    block.values = sparseBytes(values, views, std::uint64_t{block.count} * accessor.elementSize(), fault);
    if (block.values == nullptr) return refuse("values ", fault);
    // Each element once, in order, and one of the accessor's.
    for (std::uint32_t k = 0; k < block.count; ++k) {
        const std::uint32_t i = readIndex(block.indices + std::size_t{k} * indexSize, block.indexType);
        if (i >= accessor.count)
            return refuse("index ", i, " (entry ", k, ") is not below the accessor's count ", accessor.count);
        if (k > 0 && i <= readIndex(block.indices + std::size_t{k - 1} * indexSize, block.indexType))
            return refuse("index ", i, " (entry ", k, ") is not above the one before it");
    }
    return block;
}

}  // namespace

// Reads every accessor and pushes each one, usable or not, so indices match the file. An absent
// componentType reads as float.
void GLTFAsset::loadAccessors() {
    forEachElement(member("accessors"), [&](const JSONValue& json) {
        const std::size_t index = accessors.size();
        // Without "bufferView" the elements are zeros (which "sparse" may replace).
        const JSONValue* viewIndex = field(&json, "bufferView");
        GLTFBufferView* view =
            viewIndex == nullptr
                ? nullptr
                : byIndex(bufferViews, viewIndex, "Can't create accessor for nonexistent buffer view ");
        const std::string_view type = stringOf(field(&json, "type"));
        std::uint32_t dataType = GLTFAccessor::unsupported;
        // Matches the type text against each known name; no match leaves the type unsupported.
        for (std::uint32_t k = GLTFAccessor::scalar; k <= GLTFAccessor::mat4; ++k)
            if (type == gltf::dataTypeName(k)) dataType = k;
        if (dataType == GLTFAccessor::unsupported)
            logger::logError("Unsupported data type for accessor ", accessors.size());
        auto* accessor = ostrel::memory::New<GLTFAccessor>(
            view, dataType, asU32(field(&json, "componentType"), gltf::floatType),
            asU32(field(&json, "count")), asU32(field(&json, "byteOffset")), this);
        accessor->normalized = boolOf(field(&json, "normalized"));
        accessor->extras = field(&json, "extras");
        // The bounds are not read; one that could not be is named all the same.
        if (dataType != GLTFAccessor::unsupported) {
            // The bounds are parsed only so that unreadable ones are reported; they are not kept.
            float bound[16];
            for (const std::string_view name : {"min", "max"})
                readFloats(field(&json, name), bound, accessor->numComponents,
                           "accessors[" + std::to_string(index) + "]." + std::string(name));
        }
        if (view != nullptr && !accessor->valid && accessor->count != 0)
            logger::logError("Accessor ", accessors.size(), " does not fit its buffer view");
        accessors.push_back(accessor);
        // An accessor without a view, or with a sparse block, holds its elements.
        const JSONValue* sparse = field(&json, "sparse");
        // An accessor with a view and no sparse block reads its view in place. One with a view
        // that did not fit stays unusable, sparse block or not.
        if (viewIndex != nullptr && (sparse == nullptr || !accessor->valid)) return;
        // Without a view, a type with no size or a count of 0 leaves nothing to hold.
        if (viewIndex == nullptr && (accessor->dataType == GLTFAccessor::unsupported ||
                                     accessor->elementSize() == 0 || accessor->count == 0))
            return;
        std::optional<SparseBlock> block;
        if (sparse != nullptr) {
            block = readSparse(*sparse, *accessor, bufferViews, index);
            if (!block) {
                accessor->valid = false;
                return;
            }
        }
        // The own copy is counted against the model's memory limit before it is made; a refusal
        // makes the accessor unusable.
        if (!holdMemory(std::uint64_t{accessor->count} * accessor->elementSize(), "Accessor", index)) {
            accessor->valid = false;
            return;
        }
        // Copies the view's elements, or zeros without a view, then writes the sparse values over
        // them.
        accessor->holdElements();
        if (!block) return;
        const std::size_t size = accessor->elementSize();
        const std::size_t indexSize = gltf::componentSize(block->indexType);
        for (std::size_t k = 0; k < block->count; ++k) {
            const std::size_t i = readIndex(block->indices + k * indexSize, block->indexType);
            // Index i was checked below the count, so the write stays inside the elements.
            std::memcpy(accessor->elements.data() + i * size, block->values + k * size, size);
        }
    });
}

// One Material per file entry, in file order, so primitives find theirs by index.
void GLTFAsset::loadMaterials() {
    forEachElement(member("materials"), [&](const JSONValue& json) {
        auto* material = ostrel::memory::New<Material>(this);
        material->name = stringOf(field(&json, "name"));
        // A texture reference is an object; any other value names no texture.
        auto texture = [&](const JSONValue* info, std::string_view what) -> Texture* {
            // (An absent index reads as 0: an absent texture must not.)
            if (!isObject(info, what)) return nullptr;
            const std::optional<std::uint64_t> index = asIndex(field(info, "index"));
            return index && *index < textures.size() ? textures[static_cast<std::size_t>(*index)] : nullptr;
        };
        // A texture reference that gives no texture leaves the slot as it was. A texCoord other
        // than 0 is noted, since every texture uses TEXCOORD_0.
        auto setTexture = [&](Texture*& slot, const JSONValue* info, std::string_view what) {
            Texture* t = texture(info, what);
            if (t == nullptr) return;
            slot = t;
            // Every texture is sampled with the first coordinate set.
            if (const JSONValue* set = field(info, "texCoord"); set != nullptr && asIndex(set) != 0u)
                noteUnread(Unread::textureCoordinateSet);
        };
        if (const JSONValue* pbr = field(&json, "pbrMetallicRoughness")) {
            float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            readFloats(field(pbr, "baseColorFactor"), color, 4, "baseColorFactor");
            // A base colour alpha below 1 makes the material transparent whatever alphaMode says,
            // and is noted unless the mode is BLEND.
            if (color[3] < 1.0f) material->blendMode = BlendMode::Transparent;
            // glTF draws such a material opaque (OPAQUE) or cut at alphaCutoff (MASK).
            if (color[3] < 1.0f && stringOf(field(&json, "alphaMode")) != "BLEND")
                noteUnread(Unread::alphaWithoutBlend);
            const ostrel::Color4f linear(color[0], color[1], color[2], color[3]);
            // The colour is converted from linear to gamma 2.2, and alpha keeps its linear value.
            material->baseColorFactor = linear.toGamma(2.2f);
            material->baseColorFactor.a = color[3];
            if (const JSONValue* base = field(pbr, "baseColorTexture"); isObject(base, "baseColorTexture")) {
                setTexture(material->baseColorTexture, base, "baseColorTexture");
                // With a base colour texture, the alpha also becomes the opacity; the note records
                // that alpha then counts twice.
                material->opacity = color[3];
                // The surface's alpha is the colour's times the opacity.
                if (color[3] < 1.0f) noteUnread(Unread::alphaTwice);
            }
            // The factors scale the texture's values, so they are taken with it
            // too: without them the material's own (metal 0) would.
            setTexture(material->roughnessMetallicTexture, field(pbr, "metallicRoughnessTexture"),
                       "metallicRoughnessTexture");
            // Factors default to 1, glTF's default, whether or not a texture was set.
            material->metallicFactor = floatOf(field(pbr, "metallicFactor"), 1.0f);
            material->roughnessFactor = floatOf(field(pbr, "roughnessFactor"), 1.0f);
        } else {
            // Without metallic-roughness, only the specular-glossiness diffuse texture is taken,
            // as the base colour; every other value stays at Material's default.
            const JSONValue* sg = field(field(&json, "extensions"), "KHR_materials_pbrSpecularGlossiness");
            setTexture(material->baseColorTexture, field(sg, "diffuseTexture"), "diffuseTexture");
        }
        const JSONValue* normalInfo = field(&json, "normalTexture");
        setTexture(material->normalTexture, normalInfo, "normalTexture");
        // A normal texture scale other than 1 is only noted.
        if (material->normalTexture != nullptr && floatOf(field(normalInfo, "scale"), 1.0f) != 1.0f)
            noteUnread(Unread::normalScale);
        // An occlusion texture is only noted, never stored.
        if (texture(field(&json, "occlusionTexture"), "occlusionTexture") != nullptr) noteUnread(Unread::occlusion);
        setTexture(material->emissionTexture, field(&json, "emissiveTexture"), "emissiveTexture");
        float emissive[3];
        if (readFloats(field(&json, "emissiveFactor"), emissive, 3, "emissiveFactor"))
            material->emissionFactor = ostrel::Color4f(emissive[0], emissive[1], emissive[2], 1.0f);
        const JSONValue* strength =
            field(field(field(&json, "extensions"), "KHR_materials_emissive_strength"), "emissiveStrength");
        if (strength != nullptr) material->emissionEnergy = floatOf(strength, material->emissionEnergy);
        const JSONValue* doubleSided = field(&json, "doubleSided");
        // Culling stays on unless doubleSided is the boolean true.
        material->useCulling =
            !(doubleSided != nullptr && doubleSided->type == JSONType::boolean && doubleSided->boolValue);
        const std::string_view alphaMode = stringOf(field(&json, "alphaMode"));
        if (alphaMode == "BLEND") material->blendMode = BlendMode::Transparent;
        // Only a mask cuts by alpha (at 0.5 unless the file says): the surface
        // of any other keeps what its texture's alpha would cut.
        if (alphaMode != "MASK") material->alphaTestThreshold = 0.0f;
        if (field(&json, "alphaCutoff") != nullptr && alphaMode != "MASK")
            noteUnread(Unread::cutoffWithoutMask);
        // An alphaCutoff is applied in any mode, so a cutoff without MASK still cuts, as the note
        // says.
        if (const JSONValue* cutoff = field(&json, "alphaCutoff"))
            material->alphaTestThreshold = floatOf(cutoff, material->alphaTestThreshold);
        materials.push_back(material);
    });
}

// Builds one primitive of `mesh`, owned by the mesh. Accessors that are unusable for their role
// are dropped by checkPrimitive, weights are rescaled to sum to 1, and whatever the primitive
// holds that is not read is noted.
void GLTFAsset::loadPrimitive(GLTFMesh& mesh, const JSONValue& json) {
    auto* primitive = ostrel::memory::New<GLTFMeshPrimitive>(&mesh);
    // Entry k fills accessor slot k, so this order must match GLTFMeshPrimitive's attribute slots,
    // position through weights0.
    static constexpr struct {
        std::string_view name;
        std::string_view message;
    } attributes[] = {
        {"POSITION", "Can't create position attributes for nonexistent accessor "},
        {"NORMAL", "Can't create normal attributes for nonexistent accessor "},
        {"TEXCOORD_0", "Can't create texCoord0 attributes for nonexistent accessor "},
        {"JOINTS_0", "Can't create joints0 attributes for nonexistent accessor "},
        {"WEIGHTS_0", "Can't create weights0 attributes for nonexistent accessor "},
    };
    const JSONValue* attributeObject = field(&json, "attributes");
    for (std::size_t k = 0; k < std::size(attributes); ++k)
        if (const JSONValue* index = field(attributeObject, attributes[k].name))
            primitive->accessors[k] = byIndex(accessors, index, attributes[k].message);
    if (const JSONValue* index = field(&json, "indices"))
        primitive->accessors[GLTFMeshPrimitive::indices] =
            byIndex(accessors, index, "Can't create indices for nonexistent accessor ");
    if (const JSONValue* index = field(&json, "material"))
        primitive->material = byIndex(materials, index, "Nonexistent material ");
    static constexpr std::string_view lacks[] = {" lacks vertex position attributes",
                                                 " lacks vertex normal attributes",
                                                 " lacks vertex texCoord0 attributes"};
    // The first three slots are position, normal and texCoord0; each one missing is warned about.
    for (std::size_t k = 0; k < 3; ++k)
        if (primitive->accessors[k] == nullptr) logger::logWarning("Mesh ", quotedName(mesh.name), lacks[k]);
    if (primitive->accessors[GLTFMeshPrimitive::indices] == nullptr)
        logger::logWarning("Mesh ", quotedName(mesh.name), " lacks indices");
    // Runs before the weights are rescaled, so only a weights accessor that passed the check is
    // touched.
    checkPrimitive(*primitive, mesh.name);
    // Beside JOINTS_1 or WEIGHTS_1 the first four weights sum to less than 1
    // as the file stands: they are scaled for the influences not read, which
    // is said as such.
    const bool moreInfluences =
        field(attributeObject, "JOINTS_1") != nullptr || field(attributeObject, "WEIGHTS_1") != nullptr;
    // A weights accessor that needed rescaling is noted under one of two messages, depending on
    // whether more influences exist that are not read.
    if (GLTFAccessor* weights = primitive->accessors[GLTFMeshPrimitive::weights0])
        if (normaliseWeights(*weights))
            noteUnread(moreInfluences ? Unread::influencesRescaled : Unread::weightSums);
    if (const JSONValue* mode = field(&json, "mode")) {
        const std::optional<std::uint64_t> m = asIndex(mode);
        // Modes 0 up to triangleFan exist; any other value, or one that is not a whole number,
        // leaves the primitive undrawable.
        if (m && *m <= gltf::triangleFan) {
            primitive->mode = static_cast<std::uint32_t>(*m);
        } else {
            logger::logError("Mesh ", quotedName(mesh.name), ": primitive mode ", indexText(mode), " does not exist");
            primitive->drawable = false;
        }
    }
    // What the primitive has that is not read.
    if (field(attributeObject, "COLOR_0") != nullptr) noteUnread(Unread::vertexColours);
    if (moreInfluences) noteUnread(Unread::jointInfluences);
    // Normal mapping derives its tangents from the texture coordinates.
    if (field(attributeObject, "TANGENT") != nullptr && primitive->material != nullptr &&
        primitive->material->normalTexture != nullptr)
        noteUnread(Unread::tangents);
    if (const JSONValue* targets = field(&json, "targets");
        targets != nullptr && targets->type == JSONType::array && targets->elements.length() > 0)
        noteUnread(Unread::morphTargets);
    mesh.primitives.push_back(primitive);
}

// Drops, with an error, every accessor whose data type or component type does not suit its slot.
// It sets vertexCount to the smallest attribute count and marks the primitive undrawable when an
// index reaches past that count.
void GLTFAsset::checkPrimitive(GLTFMeshPrimitive& primitive, std::string_view meshName) {
    // What each use accepts: the data type and the component types.
    struct Use {
        std::uint32_t type;
        std::uint32_t components[3];
        std::string_view name;
    };
    using A = GLTFAccessor;
    // Indexed by slot, indices last; each row lists three accepted component types, with repeats
    // where fewer exist.
    static constexpr Use uses[] = {
        {A::vec3, {gltf::floatType, gltf::floatType, gltf::floatType}, "position"},
        {A::vec3, {gltf::floatType, gltf::floatType, gltf::floatType}, "normal"},
        {A::vec2, {gltf::floatType, gltf::unsignedByteType, gltf::unsignedShortType}, "texCoord0"},
        {A::vec4, {gltf::unsignedByteType, gltf::unsignedShortType, gltf::unsignedByteType}, "joints0"},
        {A::vec4, {gltf::floatType, gltf::unsignedByteType, gltf::unsignedShortType}, "weights0"},
        {A::scalar, {gltf::unsignedByteType, gltf::unsignedShortType, gltf::unsignedIntType}, "index"},
    };
    bool counted = false;
    for (int k = 0; k < GLTFMeshPrimitive::attributeCount; ++k) {
        GLTFAccessor*& accessor = primitive.accessors[k];
        if (accessor == nullptr) continue;
        const Use& use = uses[k];
        const bool fits = accessor->valid && accessor->dataType == use.type &&
                          std::find(std::begin(use.components), std::end(use.components),
                                    accessor->componentType) != std::end(use.components);
        if (!fits) {
            logger::logError("Mesh ", quotedName(meshName), ": the ", use.name, " accessor is not usable");
            accessor = nullptr;
            continue;
        }
        if (k == GLTFMeshPrimitive::indices) continue;
        // The smallest count over the kept attributes: positions 4 and normals 3 give 3 vertices.
        primitive.vertexCount = counted ? std::min(primitive.vertexCount, accessor->count) : accessor->count;
        counted = true;
    }
    const GLTFAccessor* indices = primitive.accessors[GLTFMeshPrimitive::indices];
    if (indices == nullptr) return;
    std::uint32_t largest = 0;
    // Scans every index once for the largest.
    for (std::size_t i = 0; i < indices->count; ++i) largest = std::max(largest, indices->index(i));
    // With no attribute left, or an index at or past vertexCount (index 3 against 3 vertices),
    // nothing is drawn. ownTriangles then reads no index out of range.
    if (!counted || largest >= primitive.vertexCount) {
        logger::logError("Mesh ", quotedName(meshName), ": indices reach past the vertices");
        primitive.drawable = false;
    }
}

namespace {

// Float weights whose sum lies this close to 1 are left as they are.
constexpr float weightSumTolerance = 1e-5f;

// One vertex's joint weights scaled to sum to 1, as three.js scales them when
// it loads a skinned mesh: each divided by the sum of their magnitudes, and
// (1, 0, 0, 0) for weights that sum to 0. Normalized integers are scaled in
// their own steps and rounded. False (out untouched) when the weights are left
// as they are: they already sum to 1 (floats within weightSumTolerance;
// integers that scaling would not change), or their sum is not finite.
bool normalisedWeights(const std::uint8_t* element, std::uint32_t componentType, std::uint8_t* out) {
    if (componentType == gltf::floatType) {
        float w[4];
        std::memcpy(w, element, sizeof w);
        const float sum = std::abs(w[0]) + std::abs(w[1]) + std::abs(w[2]) + std::abs(w[3]);
        if (!std::isfinite(sum) || std::abs(sum - 1.0f) <= weightSumTolerance) return false;
        for (float& weight : w) weight = sum > 0.0f ? weight / sum : 0.0f;
        // The sum of magnitudes is finite and not negative here, so this is the all-zero case: all
        // the weight goes to the first joint.
        if (!(sum > 0.0f)) w[0] = 1.0f;
        std::memcpy(out, w, sizeof w);
        return true;
    }
    // Integer weights here are unsigned bytes or, otherwise, unsigned shorts: those are the only
    // normalized types the weights slot lets through.
    const bool bytes = componentType == gltf::unsignedByteType;
    const std::uint32_t one = bytes ? 0xFFu : 0xFFFFu;
    std::uint32_t c[4];
    for (int k = 0; k < 4; ++k) {
        std::uint16_t value = 0;
        if (bytes)
            value = element[k];
        else
            std::memcpy(&value, element + 2 * k, 2);
        c[k] = value;
    }
    const std::uint32_t sum = c[0] + c[1] + c[2] + c[3];
    // A sum already at the type's one, 255 or 65535, is left alone.
    if (sum == one) return false;
    std::uint32_t scaled[4] = {one, 0, 0, 0};
    if (sum > 0)
        for (int k = 0; k < 4; ++k)
            scaled[k] = static_cast<std::uint32_t>(std::lround(static_cast<double>(c[k]) * one / sum));
    // Rounding can give back the same values; then nothing changes and false is returned.
    if (std::equal(std::begin(c), std::end(c), std::begin(scaled))) return false;
    for (int k = 0; k < 4; ++k) {
        if (bytes) {
            out[k] = static_cast<std::uint8_t>(scaled[k]);
        } else {
            const auto value = static_cast<std::uint16_t>(scaled[k]);
            std::memcpy(out + 2 * k, &value, 2);
        }
    }
    return true;
}

}  // namespace

// Rescales every vertex's weights that need it. It returns true only when some vertex changed, and
// leaves everything as it is when no vertex needs it or the copy cannot be afforded.
bool GLTFAsset::normaliseWeights(GLTFAccessor& weights) {
    // Floats and normalized unsigned bytes and shorts, four per vertex, as the
    // primitive's check lets through; other integers are not weights glTF knows.
    if (weights.dataType != GLTFAccessor::vec4 || !weights.valid ||
        (weights.componentType != gltf::floatType && !weights.normalized))
        return false;
    std::uint8_t scratch[4 * sizeof(float)];
    // Reads in place through the view until the accessor holds elements of its own.
    auto first = [&weights]() -> const std::uint8_t* {
        return weights.holdsElements() ? weights.elements.data()
                                       : weights.bufferView->slice.data() + weights.byteOffset;
    };
    bool any = false;
    // The first pass stops at the first vertex that needs rescaling, so a file whose weights
    // already sum to 1 costs no copy.
    for (std::size_t i = 0; i < weights.count && !any; ++i)
        any = normalisedWeights(first() + i * weights.stride(), weights.componentType, scratch);
    if (!any) return false;
    // Only the weights change: they take bytes of their own (a view shared
    // with other attributes stays as it is).
    if (!weights.holdsElements()) {
        // The accessor's place in the list, found only to name it if the memory limit refuses the
        // copy.
        const auto index =
            static_cast<std::size_t>(std::ranges::find(accessors, &weights) - accessors.begin());
        if (!holdMemory(std::uint64_t{weights.count} * weights.elementSize(), "Accessor", index))
            return false;
        weights.holdElements();
    }
    const std::size_t size = weights.elementSize();
    for (std::size_t i = 0; i < weights.count; ++i) {
        // Own elements are packed, so vertex i starts at i × size.
        std::uint8_t* element = weights.elements.data() + i * size;
        if (normalisedWeights(element, weights.componentType, scratch)) std::memcpy(element, scratch, size);
    }
    return true;
}

// Materials and accessors were loaded before this, since primitives look them up by index.
void GLTFAsset::loadMeshes() {
    forEachElement(member("meshes"), [&](const JSONValue& json) {
        auto* mesh = ostrel::memory::New<GLTFMesh>(this);
        mesh->name = stringOf(field(&json, "name"));
        forEachElement(field(&json, "primitives"), [&](const JSONValue& p) { loadPrimitive(*mesh, p); });
        mesh->extras = field(&json, "extras");
        meshes.push_back(mesh);
    });
}

// One node per file entry, its index its place in the list. After all nodes are read, linkNodes
// builds the trees and the root entity computes every absolute transformation, which ownTriangles
// and the skins read.
void GLTFAsset::loadNodes() {
    forEachElement(member("nodes"), [&](const JSONValue& json) {
        auto* node = ostrel::memory::New<GLTFNode>(nodes.size(), this);
        node->name = stringOf(field(&json, "name"));
        // A mesh index that does not exist is logged, and the node then has no mesh.
        if (const JSONValue* index = field(&json, "mesh")) {
            const std::optional<std::uint64_t> m = asIndex(index);
            if (m && *m < meshes.size()) {
                node->mesh = meshes[static_cast<std::size_t>(*m)];
                node->entity->drawable = node->mesh;
            } else {
                logger::logError("Mesh ", indexText(index), " doesn't exist");
            }
        }
        if (field(field(&json, "extensions"), "KHR_lights_punctual") != nullptr)
            logger::logWarning("KHR_lights_punctual is not supported");
        if (field(&json, "camera") != nullptr) noteUnread(Unread::cameras);
        float values[16];
        // A node with "matrix" keeps it as its rest and local matrix and gives it to the entity as
        // a manual transformation; animations do not move such a node.
        if (readFloats(field(&json, "matrix"), values, 16, "matrix")) {
            node->matrixMode = 1;
            for (int k = 0; k < 16; ++k) node->restMatrix[k] = values[k];
            node->localMatrix = node->restMatrix;
            node->entity->transformation = node->restMatrix;
            node->entity->manualTransformation = true;
        } else {
            float t[3] = {0.0f, 0.0f, 0.0f}, r[4] = {0.0f, 0.0f, 0.0f, 1.0f}, s[3] = {1.0f, 1.0f, 1.0f};
            readFloats(field(&json, "translation"), t, 3, "translation");
            readFloats(field(&json, "rotation"), r, 4, "rotation");
            readFloats(field(&json, "scale"), s, 3, "scale");
            // Rest and pose values start equal, so an unanimated node sits at its rest
            // transformation.
            node->restTranslation = node->poseTranslation = Vector3f(t[0], t[1], t[2]);
            node->restRotation = node->poseRotation = Quaternionf(r[0], r[1], r[2], r[3]);
            node->restScale = node->poseScale = Vector3f(s[0], s[1], s[2]);
            node->updateTransformation();
            node->updateLocalTransformation();
            node->entity->position = node->restTranslation;
            node->entity->rotation = node->restRotation;
            node->entity->scale = node->restScale;
            node->entity->manualTransformation = false;
        }
        // Indices that are no whole numbers are named here; those past the
        // lists once the nodes and skins are read (linkNodes, loadSkins).
        forEachElement(field(&json, "children"), [&](const JSONValue& child) {
            const std::optional<std::uint64_t> c = asIndex(&child);
            // Here only whether the index fits 32 bits is checked; linkNodes checks it against the
            // node count.
            if (c && *c < UINT32_MAX)
                node->childIndices.push_back(static_cast<std::uint32_t>(*c));
            else
                logger::logError("Node ", node->index, " names a nonexistent child ", indexText(&child));
        });
        if (const JSONValue* skin = field(&json, "skin")) {
            const std::optional<std::uint64_t> s = asIndex(skin);
            // Checked against the skin count in loadSkins, once the skins exist.
            if (s && *s < UINT32_MAX)
                node->skinIndex = static_cast<std::int64_t>(*s);
            else
                logger::logError("Node ", node->index, " names a nonexistent skin ", indexText(skin));
        }
        node->extras = field(&json, "extras");
        nodes.push_back(node);
    });
    linkNodes();
    rootEntity->updateTransformationTopDown();
}

// Turns the child lists into trees, then joins the entities to match.
void GLTFAsset::linkNodes() {
    // Trees only: each link is refused when the child is out of range, already
    // has a parent, or is the root of the parent's own tree (a cycle). The
    // graph is settled on the nodes first and the entities are joined after, so
    // that no entity link has a chain longer than the depth limit to check.
    std::vector<std::size_t> treeOf(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) treeOf[i] = i;
    // Union-find with path halving: each node's tree root, with the pointers shortened on the way.
    auto rootOf = [&](std::size_t i) {
        while (treeOf[i] != i) i = treeOf[i] = treeOf[treeOf[i]];
        return i;
    };
    for (GLTFNode* node : nodes) {
        // Children past the node count are dropped with an error.
        std::erase_if(node->childIndices, [&](std::uint32_t c) {
            if (c < nodes.size()) return false;
            logger::logError("Node ", node->index, " names a nonexistent child ", c);
            return true;
        });
        for (const std::uint32_t c : node->childIndices) {
            GLTFNode* child = nodes[c];
            // A child without a parent is always the root of its own tree, so linking closes a
            // cycle only when the child is the root of the parent's tree. Example: 0 lists 1 and 1
            // lists 0. Node 1 joins 0's tree; then rootOf(1) is 0, so 0 is refused as 1's child.
            if (child->parent != nullptr || rootOf(node->index) == c) {
                logger::logError("Node ", c, " cannot be a child of node ", node->index);
                continue;
            }
            child->parent = node;
            node->children.push_back(child);
            // The child's whole tree joins the parent's tree: pointing its root is enough.
            treeOf[c] = rootOf(node->index);
        }
    }
    // Depths from the roots; a node deeper than the limit becomes a root, and
    // leaves its old parent's children once the walk is done.
    std::vector<GLTFNode*> roots;
    std::deque<std::pair<GLTFNode*, std::size_t>> queue;
    for (GLTFNode* node : nodes) {
        if (node->parent != nullptr) continue;
        roots.push_back(node);
        queue.emplace_back(node, 0);
    }
    bool cut = false;
    while (!queue.empty()) {
        auto [node, depth] = queue.front();
        queue.pop_front();
        // A node deeper than the limit is cut loose and counts from depth 0 again, so the trees
        // below it keep their shape.
        if (depth > maxNodeDepth) {
            logger::logError("Node ", node->index, " is nested too deep; it becomes a root");
            node->parent = nullptr;
            cut = true;
            roots.push_back(node);
            depth = 0;
        }
        for (GLTFNode* child : node->children) queue.emplace_back(child, depth + 1);
    }
    // Children lists drop the nodes that were cut, after the walk, so the queue never sees a
    // half-changed list.
    if (cut) {
        for (GLTFNode* node : nodes)
            std::erase_if(node->children, [node](const GLTFNode* child) { return child->parent != node; });
    }
    // Roots, including those that were cut, hang under the root entity; every other entity hangs
    // under its parent's.
    for (GLTFNode* root : roots) rootEntity->addChild(root->entity);
    for (GLTFNode* node : nodes)
        for (GLTFNode* child : node->children) node->entity->addChild(child->entity);
}

// Reads each skin's joints and inverse bind matrices, then binds every node to its skin.
void GLTFAsset::loadSkins() {
    forEachElement(member("skins"), [&](const JSONValue& json) {
        auto* skin = ostrel::memory::New<GLTFSkin>(this);
        skin->name = stringOf(field(&json, "name"));
        // A joint that names no node is left out, and the skin named once; each
        // joint kept takes the inverse bind matrix of its own place in the list.
        std::vector<std::size_t> places;
        std::string notNodes;
        std::size_t place = 0;
        // Joints that name no node are left out, but each kept joint remembers its place in the
        // file's list. Example: joints [3, 99, 4] keep nodes 3 and 4 with places 0 and 2, so they
        // take matrices 0 and 2.
        forEachElement(field(&json, "joints"), [&](const JSONValue& joint) {
            const std::optional<std::uint64_t> j = asIndex(&joint);
            if (j && *j < nodes.size()) {
                skin->joints.push_back(nodes[static_cast<std::size_t>(*j)]);
                places.push_back(place);
            } else {
                notNodes += (notNodes.empty() ? "" : ", ") + indexText(&joint);
            }
            ++place;
        });
        if (!notNodes.empty())
            logger::logError("Skin ", skins.size(), " (", quotedName(skin->name),
                             ") names joints that are not nodes: ", notNodes);
        // Identity for every joint, the matrix used when no usable accessor, or no matrix at that
        // place, exists.
        skin->inverseBindMatrices.assign(skin->joints.size(), Matrix4x4f::identity());
        if (const JSONValue* index = field(&json, "inverseBindMatrices")) {
            skin->accessor = byIndex(accessors, index, "Nonexistent accessor ");
            if (skin->accessor != nullptr && !skin->accessor->holds(GLTFAccessor::mat4, gltf::floatType)) {
                logger::logError("Skin ", quotedName(skin->name), ": the inverse bind matrices are not usable");
            } else if (skin->accessor != nullptr) {
                const GLTFSlice<Matrix4x4f> matrices = skin->accessor->getSlice<Matrix4x4f>();
                // Places only rise, so the loop stops at the first place past the matrices given.
                for (std::size_t k = 0; k < skin->joints.size() && places[k] < matrices.size(); ++k)
                    skin->inverseBindMatrices[k] = matrices[places[k]];
            }
        }
        skin->extras = field(&json, "extras");
        skins.push_back(skin);
    });
    for (GLTFNode* node : nodes) {
        if (node->skinIndex < 0) continue;
        if (static_cast<std::uint64_t>(node->skinIndex) >= skins.size()) {
            logger::logError("Node ", node->index, " names a nonexistent skin ", node->skinIndex);
            node->skinIndex = -1;
            continue;
        }
        node->skin = skins[static_cast<std::size_t>(node->skinIndex)];
        // The first node that names the skin becomes its node.
        if (node->skin->node == nullptr) node->skin->node = node;
        if (node->parent != nullptr) logger::logWarning("A node with a skinned mesh should be a root node");
    }
}

// Warns at most once per file, at the first primitive whose JOINTS_0 names a joint past its skin's
// joint count.
void GLTFAsset::checkJointIndices(std::string_view fileName) const {
    // Each primitive's indices are read once, however many nodes draw its mesh.
    std::unordered_map<const GLTFAccessor*, std::uint32_t> largestOf;
    auto largestIn = [&](const GLTFAccessor& indices) {
        const auto [at, fresh] = largestOf.try_emplace(&indices, 0);
        if (fresh)
            for (std::size_t i = 0; i < indices.count; ++i)
                for (std::uint32_t k = 0; k < indices.numComponents; ++k)
                    at->second = std::max(at->second, indices.component(i, k));
        return at->second;
    };
    for (const GLTFNode* node : nodes) {
        // A skin without joints draws its mesh rigid: there is no joint to name.
        if (node->skin == nullptr || node->mesh == nullptr || node->skin->joints.empty()) continue;
        const std::size_t joints = node->skin->joints.size();
        for (const GLTFMeshPrimitive* primitive : node->mesh->primitives) {
            const GLTFAccessor* indices = primitive->accessors[GLTFMeshPrimitive::joints0];
            if (indices == nullptr) continue;
            const std::uint32_t largest = largestIn(*indices);
            if (largest < joints) continue;
            logger::logWarning("Model \"", fileName, "\": mesh ", quotedName(node->mesh->name), " names joint ",
                               largest, " in JOINTS_0, past the ", joints, " joints of skin ", node->skinIndex,
                               ", which glTF does not allow; such influences follow the skin's last joint");
            return;
        }
    }
}

// Reads each scene's node list, dropping indices that name no node. It then notes root nodes
// missing from the scene shown, since every root hangs under the root entity whichever scene lists
// it.
void GLTFAsset::loadScenes() {
    forEachElement(member("scenes"), [&](const JSONValue& json) {
        auto* scene = ostrel::memory::New<GLTFScene>(this);
        scene->name = stringOf(field(&json, "name"));
        forEachElement(field(&json, "nodes"), [&](const JSONValue& n) {
            const std::optional<std::uint64_t> index = asIndex(&n);
            if (index && *index < nodes.size())
                scene->nodes.push_back(nodes[static_cast<std::size_t>(*index)]);
        });
        scene->extras = field(&json, "extras");
        scenes.push_back(scene);
    });
    // Every root node hangs under the root entity, whichever scene lists it:
    // glTF shows those of one scene ("scene", the first here when absent).
    if (scenes.empty()) return;
    const std::optional<std::uint64_t> shown = asIndex(member("scene"));
    // The shown scene is the one "scene" names when that index exists, and otherwise the first.
    const GLTFScene* scene =
        shown && *shown < scenes.size() ? scenes[static_cast<std::size_t>(*shown)] : scenes[0];
    std::vector<bool> listed(nodes.size());
    for (const GLTFNode* node : scene->nodes) listed[node->index] = true;
    for (const GLTFNode* node : nodes)
        if (node->parent == nullptr && !listed[node->index]) noteUnread(Unread::otherScenes);
}

// One transparent primitive makes the whole node's entity transparent, and such an entity casts no
// shadow.
void GLTFAsset::markTransparentEntities() {
    for (GLTFNode* node : nodes) {
        if (node->mesh == nullptr) continue;
        for (const GLTFMeshPrimitive* primitive : node->mesh->primitives) {
            if (primitive->material != nullptr && primitive->material->blendMode == BlendMode::Transparent) {
                node->entity->transparent = true;
                node->entity->castShadow = false;
            }
        }
    }
}

// The root entity first, then each node tree in preorder. After linkNodes a null parent marks
// exactly the roots, including the nodes that were cut loose.
void GLTFAsset::forEachShownEntity(ostrel::FunctionRef<void(Entity&)> visit) {
    if (rootEntity == nullptr) return;
    visit(*rootEntity);
    // Each tree of nodes depth first, parents before children, in file order.
    std::vector<GLTFNode*> stack;
    // Roots go on the stack in reverse, so the first root in file order is visited first.
    for (auto root = nodes.rbegin(); root != nodes.rend(); ++root)
        if ((*root)->parent == nullptr) stack.push_back(*root);
    while (!stack.empty()) {
        GLTFNode* node = stack.back();
        stack.pop_back();
        visit(*node->entity);
        stack.insert(stack.end(), node->children.rbegin(), node->children.rend());
    }
}

// Adds only entities the world does not list yet, so showing a model twice in one world adds
// nothing.
void GLTFAsset::showIn(World& world) {
    forEachShownEntity([&](Entity& entity) {
        if (!world.lists(&entity)) world.add(&entity);
    });
}

// The world is recorded even before the model has loaded, and loadThreadUnsafePart shows the model
// there once it has; a world added twice gets a warning and no change.
void GLTFAsset::addToWorld(World& world) {
    if (lists(&world)) {
        logger::logWarning("glTF model is already shown in this world; addToWorld changes nothing");
        return;
    }
    shownIn_.append(&world);
    list(&world);
    if (readyToShow_) showIn(world);
}

// Forgets the world, then removes all the model's entities from it in one call.
void GLTFAsset::removeFromWorld(World& world) {
    dropEntry(shownIn_, &world);
    std::vector<Entity*> shown;
    forEachShownEntity([&](Entity& entity) { shown.push_back(&entity); });
    world.removeEntities(shown);
}

// Drops the object's entry from the recorded worlds.
void GLTFAsset::forgetListed(ostrel::Listed& object) {
    dropListed(shownIn_, object);
}

// Every node's own mesh once, in file order, without recursion, so no node is visited twice.
int GLTFAsset::forEach(const TriangleCallback& callback) {
    for (GLTFNode* node : nodes)
        if (const int result = node->forEachTriangle(callback, false); result != 0) return result;
    return 0;
}

// The first node with that name, or null.
GLTFNode* GLTFAsset::findNode(std::string_view name) {
    return findByName(nodes, name);
}
Material* GLTFAsset::findMaterial(std::string_view name) {
    return findByName(materials, name);
}
GLTFMesh* GLTFAsset::findMesh(std::string_view name) {
    return findByName(meshes, name);
}
GLTFSkin* GLTFAsset::findSkin(std::string_view name) {
    return findByName(skins, name);
}
GLTFAnimation* GLTFAsset::findAnimation(std::string_view name) {
    return findByName(animations, name);
}
GLTFScene* GLTFAsset::findScene(std::string_view name) {
    return findByName(scenes, name);
}

}  // namespace corvale
