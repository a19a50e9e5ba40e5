// The media tests' sound-file writers and encoders, compiled into this binary as well: pads are
// loaded from the same kinds of files the decoder is checked with.
#include "media/DecoderFixtures.cpp"
#include "media/EncodedFixtures.cpp"
