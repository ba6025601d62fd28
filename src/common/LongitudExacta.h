#pragma once

// Whether a container states its length exactly (MP4: the edit list's length; PCM and FLAC:
// their headers), so that a reader may take it instead of counting by decoding: an MP3's or an
// ADTS stream's stated length still holds the encoder's delay and padding, or is a guess.
// `formatos` is FFmpeg's name of the demuxer that opened the file (AVInputFormat::name), a list
// separated by commas such as "mov,mp4,m4a,3gp,3g2,mj2"; null is no container.
bool LongitudExacta(const char *formatos);
