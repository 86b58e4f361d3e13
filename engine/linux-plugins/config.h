/* What the engine's own build gives its plug-ins in config.h, as far as ours
   need it: the marks for translatable texts (left untranslated here), and
   the compiler's packed structures, which the ASF demuxer's headers ask for. */
#define N_(str) (str)
#define _(str) (str)
#define HAVE_ATTRIBUTE_PACKED 1
