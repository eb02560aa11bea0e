#pragma once
// ComputeProgram: a program of one compute stage. It keeps no cache file (the
// program cache is keyed on a vertex and a fragment source); a source that does
// not compile or link leaves `program` 0, with the driver's log in the log.

#include <corvale/graphics/shaderprogram.h>

#include <string_view>

namespace corvale {

class ComputeProgram : public BaseShaderProgram {
public:
    ComputeProgram(std::string_view computeSource, ostrel::Owner* owner);

    void bind() override;
    void unbind() override;
    // glValidateProgram; false (the driver's message logged) when not valid or 0.
    bool validate() override;
    // Compute programs are not cached: nothing is written, nothing is found.
    void saveToCache(std::string_view key) override;
    bool loadFromCache(std::string_view key) override;
};

// The compute program of a file of the data folder (include lines expanded),
// with `defines` ("#define NAME VALUE" lines) inserted after its first line, the
// "#version" line. Owned by nobody yet, as loadShaderProgram's. A missing file
// is fatal.
ComputeProgram* loadComputeProgram(std::string_view path, std::string_view defines = {});

}  // namespace corvale
