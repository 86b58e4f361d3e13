/* What the engine's own build gives its plug-ins in config.h, as far as these
   two need it: the mark for translatable texts (left untranslated here). */
#define N_(str) (str)
