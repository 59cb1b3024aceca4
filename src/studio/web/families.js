// Section types by family: the colour of a bar says what kind of thing the
// section draws. Type names are matched ignoring case, as the engine does.

export const FAMILIES = [
    { name: "pictures", label: "pictures" },
    { name: "scene3d", label: "3D" },
    { name: "particles", label: "particles" },
    { name: "post", label: "post effects" },
    { name: "distortions", label: "distortions" },
    { name: "shaders", label: "shaders" },
    { name: "sound", label: "sound" },
    { name: "control", label: "control" },
];

const TYPE_FAMILY = {
    background: "pictures", image: "pictures", image2d: "pictures", imagematrix: "pictures",
    imagepart: "pictures",
    camera: "scene3d", light: "scene3d", macrobox: "scene3d", objectmorph: "scene3d",
    objectshader: "scene3d", objectshader2: "scene3d", paintex: "scene3d", pathway: "scene3d",
    ray: "scene3d",
    particlematrix2: "particles", particletex: "particles",
    efxaccum: "post", efxblackwhite: "post", efxboxblur: "post", efxcolor: "post", efxfader: "post",
    efxfog: "post", efxglow: "post", efxhighpassfilter: "post", efxinverse: "post",
    efxmotionblur: "post", efxmotionbluraccum: "post", efxradialblur: "post", efxradialglow: "post",
    efxviewport: "post", savebuffer: "post", renderbuffer: "post",
    efxdeform: "distortions", efxrendermesh: "distortions", efxrendermesh2: "distortions",
    efxswirl: "distortions",
    glslshaderbind: "shaders", glslshaderunbind: "shaders",
    sound: "sound",
    loading: "control", efxrepeat: "control",
};

// The family of a type name; types the table does not know count as control.
export function family_of(type) {
    return TYPE_FAMILY[String(type).toLowerCase()] || "control";
}
