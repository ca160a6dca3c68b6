#version 400

in vec4 centerColor;

out vec4 resultColor;

// A round marker: a dark inner disc inside a ring of the vertex's colour,
// with the square sprite cut to a disc whose edge is smoothed over about a
// pixel. The colour stays straight (not premultiplied) and only the alpha
// fades, as the view blends with source alpha.
void main()
{
    vec2 c = 2.0 * gl_PointCoord - 1.0;
    float r = dot(c, c);
    vec4 color = r < 0.4 ? vec4(0.20, 0.20, 0.40, 1.0) : centerColor;
    float delta = abs(dFdx(r)) + abs(dFdy(r));
    float alpha = 1.0 - smoothstep(1.0 - delta, 1.0 + delta, r);
    resultColor = vec4(color.rgb, color.a * alpha);
}
