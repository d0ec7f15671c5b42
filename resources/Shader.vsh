// Video call pictures: places a quad corner and passes its texture coordinate on.
attribute vec4 position;
attribute vec2 texCoord;
uniform mat4 Projection;
uniform mat4 Modelview;
varying vec2 texCoordOut;

void main()
{
    gl_Position = Projection * Modelview * position;
    texCoordOut = texCoord;
}
