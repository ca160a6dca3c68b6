#version 400

// The fill and the rim, as straight (not premultiplied) colours.
uniform vec4 fill;
uniform vec4 rim;
// Where the rim starts and where the dot ends, as fractions of half the
// sprite's size.
uniform float inner;
uniform float outer;

out vec4 resultColor;

// A round dot of one colour inside a rim of another, the square sprite cut
// to a disc; both edges are smoothed over about a pixel, the outer one by
// the alpha alone, as the view blends with source alpha.
void main()
{
    vec2 c = 2.0 * gl_PointCoord - 1.0;
    float r = length(c);
    float halfPixel = 0.5 * fwidth(r);
    vec4 color = mix(fill, rim, smoothstep(inner - halfPixel, inner + halfPixel, r));
    float alpha = 1.0 - smoothstep(outer - halfPixel, outer + halfPixel, r);
    resultColor = vec4(color.rgb, color.a * alpha);
}
