/*
 * Creates the two sky shaders from their program files and sets their parameters for each draw.
 * Both choose the sun through sunOf and fall back to their own default direction, and also to the
 * default colour for the starfield. Each bindParameters returns early when the program has no GL
 * name, and otherwise sets its own parameters before calling the base class.
 */
#include <corvale/effects/sky.h>

#include <corvale/graphics/light.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/state.h>

namespace corvale {

using ostrel::Color4f;
using ostrel::Vector3f;
using shaderparts::Param;

namespace {

// The sun light's absolute Z axis, or the negated default.
Vector3f sunDirection(const GraphicsState& state, const Vector3f& defaultDirection) {
    // The default is the direction the light travels, so it is negated to point towards the sun.
    const Light* sun = shaderparts::sunOf(state);
    return sun != nullptr ? sun->directionAbsolute() : -defaultDirection;
}

}  // namespace

RayleighShader::RayleighShader(ostrel::Owner* owner)
    : Shader(loadShaderProgram(vertexPath, fragmentPath), owner, "corvale.effects.sky.RayleighShader") {
    // Registers the loaded program as an object this shader owns.
    addOwnedObject(program);
    matrices_.create(this, shaderparts::drawMatrices);
    cameraPosition_ = createParameter<Param<Vector3f>>("cameraPosition");
    shaderFloatB_ = createParameter<Param<float>>("shaderFloatB");
    shaderFloatA_ = createParameter<Param<float>>("shaderFloatA");
    sunDirection_ = createParameter<Param<Vector3f>>("sunDirection");
}

void RayleighShader::bindParameters(GraphicsState* state) {
    // A program with name 0 did not load, so neither these parameters nor the base ones are bound.
    if (programName() == 0) return;
    matrices_.bind(*state);
    // The camera position is read through its address, whereas the two floats are copied on each
    // bind.
    cameraPosition_->setSource(&state->cameraPosition);
    shaderFloatB_->set(state->shaderFloatB);
    shaderFloatA_->set(state->shaderFloatA);
    // Recomputed on every bind, so a new material or environment sun shows up from the next draw.
    sunDirection_->set(sunDirection(*state, defaultSunDirection));
    Shader::bindParameters(state);
}

StarfieldSkyShader::StarfieldSkyShader(ostrel::Owner* owner)
    : Shader(loadShaderProgram(vertexPath, fragmentPath), owner, "corvale.effects.sky.StarfieldSkyShader") {
    addOwnedObject(program);
    matrices_.create(this, shaderparts::drawMatrices);
    shaderFloatB_ = createParameter<Param<float>>("shaderFloatB");
    shaderFloatA_ = createParameter<Param<float>>("shaderFloatA");
    zenithColor_ = createParameter<Param<Color4f>>("zenithColor");
    horizonColor_ = createParameter<Param<Color4f>>("horizonColor");
    starThreshold_ = createParameter<Param<float>>("starThreshold");
    starSharpness_ = createParameter<Param<float>>("starSharpness");
    starBrightness_ = createParameter<Param<float>>("starBrightness");
    starDensity_ = createParameter<Param<float>>("starDensity");
    localTime_ = createParameter<Param<float>>("localTime");
    sunDirection_ = createParameter<Param<Vector3f>>("sunDirection");
    sunColor_ = createParameter<Param<Color4f>>("sunColor");
}

void StarfieldSkyShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    shaderFloatB_->set(state->shaderFloatB);
    shaderFloatA_->set(state->shaderFloatA);
    zenithColor_->set(zenithColor);
    horizonColor_->set(horizonColor);
    starThreshold_->set(starThreshold);
    starSharpness_->set(starSharpness);
    starBrightness_->set(starBrightness);
    starDensity_->set(starDensity);
    localTime_->set(state->localTime);
    sunDirection_->set(sunDirection(*state, defaultSunDirection));
    const Light* sun = shaderparts::sunOf(*state);
    // Uses the same choice of sun as the direction, so a material's override sets both.
    sunColor_->set(sun != nullptr ? sun->color : defaultSunColor);
    Shader::bindParameters(state);
}

}  // namespace corvale
