#version 400

in vec2 fragTexCoord;
in float tone;

// One channel: the coverage of the rasterised glyphs.
uniform sampler2D atlas;

out vec4 outColor;

// A label text: white, or yellow for a selected point, with the glyphs'
// coverage as alpha (straight colour, as the view blends with source alpha).
void main()
{
    float coverage = texelFetch(atlas, ivec2(fragTexCoord), 0).r;
    outColor = vec4(1.0, 1.0, 1.0 - tone, coverage);
}
