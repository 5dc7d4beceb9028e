#pragma once

/** Points the framework's default sans-serif at a face that also covers Japanese and the
    small triangles, where the platform's own default does not. Call on the message thread
    before any editor draws; repeated calls cost nothing. Does nothing where not needed. */
void applyDefaultFontFace();
