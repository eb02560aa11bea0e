#pragma once
// Billboard: a unit quad (−0.5..0.5 on x and y, facing +z) drawn turned
// towards the camera: only its model matrix's translation and its x and y
// scale count, it is rotated in the view plane by angle degrees, and the
// pass's current shader sees the camera-facing model-view matrix. Attributes
// as a mesh's: 0 positions, 1 normals (0, 0, 1), 2 texture coordinates (0..1,
// v up). Making one needs the OpenGL context.

#include <corvale/graphics/drawable.h>
#include <corvale/graphics/globject.h>

#include <ostrel/math/matrix.h>
#include <ostrel/memory/owner.h>

namespace corvale {

class Billboard : public ostrel::Owner, public Drawable {
public:
    explicit Billboard(ostrel::Owner* owner);

    float angle = 0.0f;  // degrees, in the view plane

    // view × translation(the model's) × the inverse view rotation ×
    // rotation about z by the angle × scale(the model's x and y scale, 1).
    static ostrel::Matrix4x4f modelViewMatrix(const GraphicsState& state, float angleDegrees);

    // Draws with a copy of the state whose model-view (and previous
    // model-view) is the matrix above, with the normal matrix that goes with
    // it; the current shader takes its parameters from that copy.
    void render(GraphicsState* state) override;

private:
    GlBuffer positionBuffer_;
    GlBuffer normalBuffer_;
    GlBuffer texcoordBuffer_;
    GlBuffer indexBuffer_;
    GlVertexArray vao_;
};

}  // namespace corvale
