#version 430 core

// Copies inputImage into outputImage of another size. Along an axis that is
// enlarged, an output texel is the linear mix of the two input texels nearest
// to its centre; along an axis that is reduced, it is the mean of the input
// texels its area covers (at most MAX_TAPS of them, evenly spread).
// IMAGE_FORMAT is defined by the program's loader (rgba8, rgba16f, rgba32f).

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(IMAGE_FORMAT, binding = 0) readonly uniform image2D inputImage;
layout(IMAGE_FORMAT, binding = 1) writeonly uniform image2D outputImage;

uniform vec2 inputSize;
uniform vec2 outputSize;

const int MAX_TAPS = 16;

// The input texels and their weights for output coordinate o along one axis.
int taps(float o, float inSize, float outSize, out int index[MAX_TAPS], out float weight[MAX_TAPS])
{
    int last = int(inSize) - 1;
    float scale = inSize / outSize;
    if (scale <= 1.0) {
        float s = (o + 0.5) * scale - 0.5;
        float b = floor(s);
        float f = s - b;
        index[0] = clamp(int(b), 0, last);
        weight[0] = 1.0 - f;
        index[1] = clamp(int(b) + 1, 0, last);
        weight[1] = f;
        return 2;
    }
    int first = clamp(int(floor(o * scale)), 0, last);
    int end = clamp(int(ceil((o + 1.0) * scale)), first + 1, last + 1);
    int step = (end - first + MAX_TAPS - 1) / MAX_TAPS;
    int n = 0;
    for (int i = first; i < end && n < MAX_TAPS; i += step) {
        index[n] = i;
        ++n;
    }
    for (int k = 0; k < n; ++k)
        weight[k] = 1.0 / float(n);
    return n;
}

void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (p.x >= int(outputSize.x) || p.y >= int(outputSize.y))
        return;
    int xi[MAX_TAPS];
    float xw[MAX_TAPS];
    int yi[MAX_TAPS];
    float yw[MAX_TAPS];
    int nx = taps(float(p.x), inputSize.x, outputSize.x, xi, xw);
    int ny = taps(float(p.y), inputSize.y, outputSize.y, yi, yw);
    vec4 sum = vec4(0.0);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            sum += xw[i] * yw[j] * imageLoad(inputImage, ivec2(xi[i], yi[j]));
    imageStore(outputImage, p, sum);
}
