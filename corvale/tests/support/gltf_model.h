#pragma once
// A glTF model loaded whole from a document in memory (both parts, the GL one
// on the calling thread with the context current), owned by the manager.

#include <corvale/resource/asset.h>
#include <corvale/resource/gltf/gltf.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace corvale::testsupport {

inline GLTFAsset* loadGLTFModel(AssetManager& manager, const std::string& json,
                                const char* fileName = "model.gltf") {
    auto* model = new GLTFAsset(&manager);
    const auto* text = reinterpret_cast<const std::uint8_t*>(json.data());
    EXPECT_TRUE(manager.loadAssetFromMemory(model, std::span(text, json.size()), fileName));
    EXPECT_TRUE(model->loadThreadUnsafePart());
    return model;
}

}  // namespace corvale::testsupport
