/*
 * Parses OBJ text into ObjFace triangles and builds meshes from them. Parser::run reads the text
 * twice: the first pass only records which kinds of data the file has, which the second pass needs
 * before any face is read; the second collects positions, normals, texture coordinates and faces,
 * marking each group as a range of faces. buildMesh then turns each group's range, and afterwards
 * the whole face list, into a Mesh owned by the asset; loadThreadUnsafePart uploads them and
 * release drops them.
 */
#include <corvale/resource/obj.h>

#include <corvale/core/logger.h>
#include <corvale/graphics/mesh.h>

#include <ostrel/memory/memory.h>
#include <ostrel/text/convert.h>

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

namespace corvale {

namespace {

using ostrel::Vector2f;
using ostrel::Vector3f;

bool isBlank(char c) {
    // '\n' is not a blank because lines are already split at it; '\r' is, so a CR-LF line end
    // leaves no stray character in the last word.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Splits a line at blanks; at most N parts are kept (the rest is ignored).
template <std::size_t N>
std::size_t splitWords(std::string_view line, std::array<std::string_view, N>& words) {
    // Example: " f 1 2\t3\r" gives f, 1, 2, 3 and a count of 4. Once N words are found the loop
    // stops, so later words are never seen.
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < line.size() && count < N) {
        while (i < line.size() && isBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) ++i;
        if (i > start) words[count++] = line.substr(start, i - start);
    }
    return count;
}

// A signed index; empty when the text is not a whole integer.
std::optional<std::int64_t> readIndex(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars accepts no leading '+' or space and fails on values outside int64, so those texts
    // give empty too; ptr != end rejects trailing text such as "3x" or "3/4".
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The 0-based index of a 1-based or negative (relative) one among `count` items
// read so far; empty for 0 or out of range.
std::optional<std::uint32_t> resolveIndex(std::int64_t index, std::size_t count) {
    // Example with count 5: 1 gives 0, 5 gives 4, -1 gives 4, -5 gives 0; 0, 6 and -6 give empty.
    const auto n = static_cast<std::int64_t>(count);
    if (index > 0 && index <= n) return static_cast<std::uint32_t>(index - 1);
    // Compared, not negated: the most negative index has no positive counterpart.
    if (index < 0 && index >= -n) return static_cast<std::uint32_t>(n + index);
    return std::nullopt;
}

// The forms a corner can take: positions only, with texture coordinates, with
// normals, with both.
enum class CornerForm { v, vt, vn, vtn };

// One corner as written: raw signed indices, t and n meaningful only in the forms that carry them.
struct Corner {
    CornerForm form = CornerForm::v;
    std::int64_t v = 0, t = 0, n = 0;
};

// "7" reads as v, "7/3" as vt, "7//2" as vn, "7/3/2" as vtn; an empty required part ("/3", "7/",
// "7/3/") or a fourth part ("7/3/2/9", whose last part is "2/9") gives empty.
std::optional<Corner> readCorner(std::string_view text) {
    Corner c;
    const std::size_t slash1 = text.find('/');
    if (slash1 == std::string_view::npos) {
        const auto v = readIndex(text);
        if (!v) return std::nullopt;
        c.v = *v;
        return c;
    }
    const std::size_t slash2 = text.find('/', slash1 + 1);
    const auto v = readIndex(text.substr(0, slash1));
    if (!v) return std::nullopt;
    c.v = *v;
    if (slash2 == std::string_view::npos) {
        const auto t = readIndex(text.substr(slash1 + 1));
        if (!t) return std::nullopt;
        c.form = CornerForm::vt;
        c.t = *t;
        return c;
    }
    // The text between the slashes: empty means the vn form, otherwise it must read as a texture
    // index.
    const std::string_view middle = text.substr(slash1 + 1, slash2 - slash1 - 1);
    const auto n = readIndex(text.substr(slash2 + 1));
    if (!n) return std::nullopt;
    c.n = *n;
    if (middle.empty()) {
        c.form = CornerForm::vn;
        return c;
    }
    const auto t = readIndex(middle);
    if (!t) return std::nullopt;
    c.form = CornerForm::vtn;
    c.t = *t;
    return c;
}

// The faces [start, end) of one group.
struct FaceRange {
    std::size_t start = 0, end = 0;
};

class Parser {
public:
    // name_ is a view of the caller's file name, so the Parser must not outlive that text.
    Parser(OBJAsset& asset, std::string_view fileName) : asset_(asset), name_(fileName) {}

    void run(std::string_view text) {
        // First look: what the file has at all, for the warnings before the geometry.
        bool hasPositions = false;
        // hasNormals_ and hasTexcoords_ must cover the whole file before the second pass, since
        // readFace uses them to decide whether corner indices are resolved and run uses
        // hasNormals_ to choose generated normals; a "vn" line anywhere, even after the faces,
        // counts.
        forEachLine(text, [&](std::string_view keyword, std::span<const std::string_view>) {
            if (keyword == "v") {
                hasPositions = true;
            } else if (keyword == "vn") {
                hasNormals_ = true;
            } else if (keyword == "vt") {
                hasTexcoords_ = true;
            } else if (keyword == "mtllib") {
                logger::logWarning("OBJ file \"", name_,
                                   "\" contains materials, but Corvale doesn't support them");
            }
        });
        if (!hasPositions) logger::logWarning("OBJ file \"", name_, "\" has no vertices");
        if (!hasNormals_)
            logger::logWarning("OBJ file \"", name_, "\" has no normals (they will be generated)");
        if (!hasTexcoords_) logger::logWarning("OBJ file \"", name_, "\" has no texcoords");

        // Values are appended as they come, so a face's indices are checked only against data on
        // lines above it.
        forEachLine(text, [&](std::string_view keyword, std::span<const std::string_view> args) {
            if (keyword == "v") {
                positions_.push_back(readVector<3>(args));
            } else if (keyword == "vn") {
                normals_.push_back(readVector<3>(args));
            } else if (keyword == "vt") {
                const Vector3f uv = readVector<2>(args);
                // A missing or unreadable number is 0; v is negated on storage.
                texcoords_.emplace_back(uv.x, -uv.y);
            } else if (keyword == "g") {
                // Faces from here to the next "g" or the end form this group's range. Faces before
                // the first "g" belong to no group and appear only in the whole-file mesh.
                closeGroup();
                groupOpen_ = true;
                groupStart_ = faces_.size();
                // Only the first name on the line is used; a bare "g" counts as the group
                // "default".
                groupName_ = args.empty() ? std::string("default") : std::string(args[0]);
            } else if (keyword == "f") {
                readFace(args);
            }
        });
        closeGroup();
        // Only the last group of each name reaches the table, so only those are
        // built; the table's order is that of the names' first groups either way.
        groupFaces_.forEach([&](std::string_view name, FaceRange& range) {
            const std::span<const ObjFace> faces(faces_.data() + range.start, range.end - range.start);
            // Every group mesh is built from the shared vertex arrays; the span limits it to the
            // group's faces.
            asset_.groups.set(name, asset_.buildMesh(faces, texcoords_, normals_, positions_, !hasNormals_));
            return 0;
        });
        // Holds every face, grouped or not. Normals are generated only when the file has no "vn"
        // line at all; with some, a corner without a normal keeps zero.
        asset_.mesh = asset_.buildMesh(faces_, texcoords_, normals_, positions_, !hasNormals_);
    }

private:
    // A keyword plus at most seven arguments; a face with more corners still shows over four and
    // is rejected.
    static constexpr std::size_t maxWords = 8;

    template <class F>
    void forEachLine(std::string_view text, F&& f) {
        // Restarts at 1 on each pass; the warnings quote it.
        line_ = 0;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            // The last line needs no newline; a text ending in "\n" gives no extra line, and lines
            // of only blanks produce no call.
            if (end == std::string_view::npos) end = text.size();
            ++line_;
            std::array<std::string_view, maxWords> words;
            const std::size_t count = splitWords(text.substr(start, end - start), words);
            if (count > 0) f(words[0], std::span<const std::string_view>(words.data() + 1, count - 1));
            start = end + 1;
        }
    }

    // Up to three numbers; missing ones are 0, and so are ones that do not read.
    template <std::size_t N>
    Vector3f readVector(std::span<const std::string_view> args) {
        float v[3] = {0.0f, 0.0f, 0.0f};
        // Arguments past N are ignored, e.g. a fourth "v" value.
        for (std::size_t i = 0; i < N && i < args.size(); ++i) {
            const std::optional<float> value = ostrel::convert::toFloat(args[i]);
            if (value) {
                v[i] = *value;
            } else {
                logger::logWarning("OBJ file \"", name_, "\" has a malformed number on line ", line_);
            }
        }
        return Vector3f(v[0], v[1], v[2]);
    }

    void readFace(std::span<const std::string_view> args) {
        // Triangles and quads only: any other polygon is skipped whole, never cut
        // down to some of its corners.
        if (args.size() < 3 || args.size() > 4) {
            logger::logWarning(
                "OBJ file \"", name_,
                "\" contains one or more N-gons, but Corvale doesn't support them. Please, use "
                "only triangles or quads");
            return;
        }
        const std::size_t count = args.size();
        std::uint32_t v[4], t[4], n[4];
        // Set by the first corner; each later corner must match it, so "1/1 2//2 3" is an invalid
        // face.
        std::optional<CornerForm> form;
        for (std::size_t i = 0; i < count; ++i) {
            const std::optional<Corner> c = readCorner(args[i]);
            if (!c || (form && *form != c->form)) return invalidFace();
            form = c->form;
            // Resolved against counts read so far, so a face can only name data on earlier lines.
            const auto vi = resolveIndex(c->v, positions_.size());
            if (!vi) return invalidFace();
            v[i] = *vi;
            // none stays for a form without that index, and also when the file has no such data at
            // all.
            t[i] = n[i] = ObjFace::none;
            // Without any such data in the file the index has nothing to name:
            // texture coordinates are then zero and normals generated.
            if ((c->form == CornerForm::vt || c->form == CornerForm::vtn) && hasTexcoords_) {
                const auto ti = resolveIndex(c->t, texcoords_.size());
                if (!ti) return invalidFace();
                t[i] = *ti;
            }
            if ((c->form == CornerForm::vn || c->form == CornerForm::vtn) && hasNormals_) {
                const auto ni = resolveIndex(c->n, normals_.size());
                if (!ni) return invalidFace();
                n[i] = *ni;
            }
        }
        // Reached only after every corner checked, so one bad corner drops the whole face. A quad
        // is cut as a fan: corners 0..3 give (0, 1, 2) and (0, 2, 3).
        addTriangle(v, t, n, 0, 1, 2);
        if (count == 4) addTriangle(v, t, n, 0, 2, 3);
    }

    void addTriangle(const std::uint32_t* v, const std::uint32_t* t, const std::uint32_t* n, int a, int b,
                     int c) {
        ObjFace face;
        const int k[3] = {a, b, c};
        for (int j = 0; j < 3; ++j) {
            face.v[j] = v[k[j]];
            face.t[j] = t[k[j]];
            face.n[j] = n[k[j]];
        }
        faces_.push_back(face);
    }

    void invalidFace() {
        logger::logWarning("OBJ file \"", name_, "\" has an invalid face on line ", line_, "; it is skipped");
    }

    void closeGroup() {
        // Guarded so a second call, or one before any "g" line, records nothing.
        if (!groupOpen_) return;
        groupOpen_ = false;
        groupFaces_.set(groupName_, FaceRange{groupStart_, faces_.size()});
    }

    OBJAsset& asset_;
    std::string_view name_;
    std::size_t line_ = 0;
    bool hasNormals_ = false;
    bool hasTexcoords_ = false;
    std::vector<Vector3f> positions_;
    std::vector<Vector3f> normals_;
    std::vector<Vector2f> texcoords_;
    std::vector<ObjFace> faces_;
    bool groupOpen_ = false;
    std::size_t groupStart_ = 0;
    std::string groupName_;
    // The faces of every group name's latest group, one entry per name however
    // many "g" lines name it.
    ostrel::Dict<FaceRange> groupFaces_;
};

}  // namespace

OBJAsset::OBJAsset(ostrel::Owner* owner) : Asset(owner) {}

OBJAsset::~OBJAsset() {
    release();
}

bool OBJAsset::loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                                  ostrel::ReadOnlyFileSystem&, AssetManager&) {
    // Releasing first makes a reload drop the meshes of the previous load.
    release();
    bool tooLarge = false;
    // The default limits decide what is too large; the text is still parsed from whatever bytes
    // were returned, with only a warning.
    const std::vector<std::uint8_t> bytes = readRest(input, ostrel::DecodeLimits{}, tooLarge);
    if (tooLarge) logger::logWarning("OBJ file \"", fileName, "\" is too large");
    Parser parser(*this, fileName);
    parser.run(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // An empty or unreadable file still yields a mesh, just one with no faces.
    return true;
}

bool OBJAsset::loadThreadUnsafePart() {
    // mesh is null until loadThreadSafePart ran; group meshes need no check, as buildMesh always
    // returns a new one.
    if (mesh != nullptr) mesh->prepareVAO();
    groups.forEach([](std::string_view, Mesh*& group) {
        group->prepareVAO();
        return 0;
    });
    return true;
}

void OBJAsset::release() {
    // The pointers are cleared along with the objects owned by the asset, which include every mesh
    // buildMesh created with this as owner.
    mesh = nullptr;
    groups.clear();
    clearOwnedObjects();
}

Mesh* OBJAsset::buildMesh(std::span<const ObjFace> faces, std::span<const Vector2f> texcoords,
                          std::span<const Vector3f> normals, std::span<const Vector3f> positions,
                          bool generateNormals) {
    Mesh* result = ostrel::memory::New<Mesh>(this);
    // Three unshared vertices per face: face i uses vertices 3i, 3i+1 and 3i+2, e.g. face 2 uses
    // 6, 7 and 8, and its index triple names exactly those.
    const std::size_t count = faces.size() * 3;
    result->vertices.resize(count);
    result->normals.resize(count, Vector3f(0.0f, 0.0f, 0.0f));
    result->texcoords.resize(count, Vector2f(0.0f, 0.0f));
    result->indices.resize(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const ObjFace& face = faces[i];
        for (std::size_t j = 0; j < 3; ++j) {
            const std::size_t k = 3 * i + j;
            // The parser checked every index; anything else counts as absent.
            if (face.v[j] < positions.size())
                result->vertices[k] = positions[face.v[j]];
            else
                result->vertices[k] = Vector3f(0.0f, 0.0f, 0.0f);
            // none is the largest uint32, so it fails these checks and the zero defaults from the
            // resize stay.
            if (face.n[j] < normals.size()) result->normals[k] = normals[face.n[j]];
            if (face.t[j] < texcoords.size()) result->texcoords[k] = texcoords[face.t[j]];
        }
        result->indices[i] = {static_cast<std::uint32_t>(3 * i), static_cast<std::uint32_t>(3 * i + 1),
                              static_cast<std::uint32_t>(3 * i + 2)};
    }
    // Normals are generated from the triangles as copied; the bounding box and dataReady come
    // last, once all vertex data is in place.
    if (generateNormals) result->generateNormals();
    result->calcBoundingBox();
    result->dataReady = true;
    return result;
}

}  // namespace corvale
