// Video call pictures: the colour of the picture's texture at the corner's coordinate.
#ifdef GL_ES
precision mediump float;
#endif
varying vec2 texCoordOut;
uniform sampler2D videoframe;

void main()
{
    gl_FragColor = texture2D(videoframe, texCoordOut);
}
