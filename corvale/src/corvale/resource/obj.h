#pragma once
// OBJAsset: a Wavefront OBJ file loaded as meshes — one Mesh of every face of
// the file, and one Mesh per named group ("g" lines). Positions ("v"), texture
// coordinates ("vt", stored as (u, -v)) and normals ("vn") are read; faces are
// triangles and quads, a quad split into (1, 2, 3) and (1, 3, 4). Materials are
// not supported: an "mtllib" line only warns, and the library is never opened.
//
// Reading is done line by line, keyword first, with whitespace (spaces or tabs)
// between the parts and CR-LF line ends accepted. Face corners are "v", "v/t",
// "v//n" or "v/t/n", every corner of a face in the same form. Indices are 1-based,
// or negative for "counted back from the last one read so far" (-1 is the last);
// a face with an index of 0 or past the data read so far, or with a corner that
// does not read as a number, is skipped with a warning, so no mesh ever reads past
// its arrays. A face of fewer than three or more than four corners is skipped with
// the N-gon warning. A number that does not read counts as 0 (with a warning), so
// the lines after it keep their indices.
//
// Nothing here fails the asset: problems are logged and loading goes on.

#include <corvale/resource/asset.h>

#include <ostrel/container/dict.h>
#include <ostrel/math/vector.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace corvale {

class Mesh;

// One triangle: three 0-based position, texture-coordinate and normal indices.
// `none` marks a corner written without texture coordinate or normal.
struct ObjFace {
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t v[3] = {0, 0, 0};
    std::uint32_t t[3] = {none, none, none};
    std::uint32_t n[3] = {none, none, none};
};

class OBJAsset : public Asset {
public:
    explicit OBJAsset(ostrel::Owner* owner);
    ~OBJAsset() override;

    // Always true: problems are warnings.
    bool loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                            ostrel::ReadOnlyFileSystem& fileSystem, AssetManager& manager) override;
    // Uploads every mesh; true.
    bool loadThreadUnsafePart() override;
    // Deletes the meshes.
    void release() override;

    // A new mesh owned by the asset with three vertices of its own per face;
    // a corner without texture coordinate or normal gets zero.
    virtual Mesh* buildMesh(std::span<const ObjFace> faces, std::span<const ostrel::Vector2f> texcoords,
                            std::span<const ostrel::Vector3f> normals,
                            std::span<const ostrel::Vector3f> positions, bool generateNormals);

    // The whole file; null before loading.
    Mesh* mesh = nullptr;
    // The group meshes by name; for a name that comes again, the mesh of its
    // last group (the earlier ones are never built).
    ostrel::Dict<Mesh*> groups;
};

}  // namespace corvale
