// The icon table: 108 line drawings on a 24 x 24 grid in SVG path syntax, stroked, never filled.
#include "ui/Icons.h"

namespace vx
{

namespace
{
// Circles and rings are two half arcs from the top point: "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18".
constexpr IconDef kIcons[] = {
    // VOKAL
    { "female", "Female Vocal", "VOKAL", "M12 4a4 4 0 1 1 0 8a4 4 0 1 1 0-8 M8 8c0 5-2 7-3 8 M16 8c0 5 2 7 3 8 M5 21c1-4 4-6 7-6s6 2 7 6" },
    { "male", "Male Vocal", "VOKAL", "M12 4a4 4 0 1 1 0 8a4 4 0 1 1 0-8 M5 21c1-4 4-6 7-6s6 2 7 6" },
    { "mic", "Mic Vocal", "VOKAL", "M12 2.5a3 3 0 0 1 3 3v6a3 3 0 0 1-6 0v-6a3 3 0 0 1 3-3 M6 11a6 6 0 0 0 12 0 M12 17v4 M8 21h8" },
    { "mic2", "Handheld Mic", "VOKAL", "M15 3a4 4 0 1 1 0 8a4 4 0 1 1 0-8 M12.5 9.5L4 18l2 2 8.5-8.5 M12 5.5l6.5 6.5" },
    { "rapmic", "Rap Vocal", "VOKAL", "M10 3a3 3 0 0 1 3 3v5a3 3 0 0 1-6 0V6a3 3 0 0 1 3-3 M10 14v4 M6 21h8 M10 18v3 M17 6l3-2 M17 9h4 M17 12l3 2" },
    { "headset", "Headset Mic", "VOKAL", "M5 13v-2a7 7 0 0 1 14 0v2 M3 13h3v6H3z M18 13h3v6h-3z M19 19c0 2-3 3-6 3" },
    { "podium", "Podium Mic", "VOKAL", "M6 21h12 M8 21l1-9h6l1 9 M7 12h10 M12 12V7 M12 7l4-4 M15 2.5l2 2" },
    { "wireless", "Wireless Mic", "VOKAL", "M10 8a3 3 0 0 1 3 3v6a3 3 0 0 1-6 0v-6a3 3 0 0 1 3-3 M10 20v2 M15 6a4 4 0 0 1 3 3 M16 2.5a8 8 0 0 1 5 5" },
    { "backing", "Backing Vocal", "VOKAL", "M7 4a2.5 2.5 0 0 1 2.5 2.5v4a2.5 2.5 0 0 1-5 0v-4A2.5 2.5 0 0 1 7 4 M17 4a2.5 2.5 0 0 1 2.5 2.5v4a2.5 2.5 0 0 1-5 0v-4A2.5 2.5 0 0 1 17 4 M7 13v7 M17 13v7 M4 20h6 M14 20h6" },
    { "users", "Vocal Group", "VOKAL", "M9 4a3.5 3.5 0 1 1 0 7a3.5 3.5 0 1 1 0-7 M3 20c0-4 3-6 6-6s6 2 6 6 M16 5a3 3 0 0 1 0 6 M18 14c2 1 3 3 3 6" },
    { "choir", "Choir", "VOKAL", "M12 4a2.5 2.5 0 1 1 0 5a2.5 2.5 0 1 1 0-5 M5 7a2.5 2.5 0 1 1 0 5a2.5 2.5 0 1 1 0-5 M19 7a2.5 2.5 0 1 1 0 5a2.5 2.5 0 1 1 0-5 M8 20c0-4 2-8 4-8s4 4 4 8 M1.5 20c0-3 1.5-6 3.5-6s3 1.5 3.5 3 M22.5 20c0-3-1.5-6-3.5-6s-3 1.5-3.5 3" },
    { "chat", "Talk / Chat", "VOKAL", "M4 5h16v11H9l-5 4z M8 10h8 M8 13h5" },
    // DRUM
    { "kick", "Kick", "DRUM", "M12 3a8 8 0 1 1 0 16a8 8 0 1 1 0-16 M12 8a3 3 0 1 1 0 6a3 3 0 1 1 0-6 M6 18l-2 3 M18 18l2 3" },
    { "snare", "Snare", "DRUM", "M4 10a8 2.5 0 1 0 16 0a8 2.5 0 1 0-16 0 M4 10v7a8 2.5 0 0 0 16 0v-7 M8 5L4 2.5 M16 5l4-2.5" },
    { "hihat", "Hi-Hat", "DRUM", "M3 7h18 M5 7l7-2 7 2 M3 10h18 M12 10v11 M8 21h8" },
    { "tom", "Tom", "DRUM", "M5 9a7 2.5 0 1 0 14 0a7 2.5 0 1 0-14 0 M5 9v6a7 2.5 0 0 0 14 0V9 M12 4v2.5" },
    { "floortom", "Floor Tom", "DRUM", "M5 6a7 2.5 0 1 0 14 0a7 2.5 0 1 0-14 0 M5 6v10a7 2.5 0 0 0 14 0V6 M5 16l-1 5 M19 16l1 5" },
    { "cymbal", "Cymbal", "DRUM", "M2 10c4-3 16-3 20 0c-4 2-16 2-20 0 M12 8v13 M8 21h8" },
    { "overhead", "Overhead", "DRUM", "M3 18c3-2 15-2 18 0 M12 17v4 M10 3h4v6h-4z M12 9v3" },
    { "drumkit", "Drum Kit", "DRUM", "M12 11a5 5 0 1 1 0 10a5 5 0 1 1 0-10 M3 9h5v4H3z M16 9h5v4h-5z M2 5c2-1 5-1 7 0 M5.5 5v4" },
    // PERKUSI
    { "cajon", "Cajon", "PERKUSI", "M6 3h12v18H6z M12 6a2 2 0 1 1 0 4a2 2 0 1 1 0-4" },
    { "djembe", "Djembe", "PERKUSI", "M5 4a7 2 0 1 0 14 0a7 2 0 1 0-14 0 M5 4c0 5 5 6 5 9v8h4v-8c0-3 5-4 5-9" },
    { "tambourine", "Tambourine", "PERKUSI", "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18 M12 4.5v2 M12 17.5v2 M4.5 12h2 M17.5 12h2" },
    { "conga", "Conga", "PERKUSI", "M7 3a5 1.5 0 1 0 10 0a5 1.5 0 1 0-10 0 M7 3c-1 6 0 13 1 18h8c1-5 2-12 1-18" },
    { "shaker", "Shaker", "PERKUSI", "M12 3c3.5 0 5 4 5 9s-2 9-5 9-5-4-5-9 1.5-9 5-9 M3 7l2 1 M3 12h2 M3 17l2-1" },
    { "maracas", "Maracas", "PERKUSI", "M8 3a3.5 3.5 0 1 1 0 7a3.5 3.5 0 1 1 0-7 M9 10l2 11 M16 5a3.5 3.5 0 1 1 0 7a3.5 3.5 0 1 1 0-7 M15 12l-2 9" },
    { "cowbell", "Cowbell", "PERKUSI", "M8 4h8l3 15H5z M12 19v2 M10 2h4v2" },
    { "triangle", "Triangle", "PERKUSI", "M11 4L3.5 18h17L13 4 M16 8l5 4" },
    { "clap", "Hand Clap", "PERKUSI", "M8 12l5-8 2 1-3 6 M10 14l6-8 2 1-5 8 M6 13c-1 4 1 8 5 8 4 0 6-3 6-6" },
    { "woodblock", "Woodblock", "PERKUSI", "M3 8h18v8H3z M6 12h12 M14 3l5 4" },
    // BASS
    { "bass", "Bass Guitar", "BASS", "M21 3l-9.5 9.5 M19 2l3 3 M11.5 12.5c-1.5-1.5-4-1-5 .5-2 0-3 1.5-3 3.5 0 3 2 5 5 5 2 0 3.5-1 3.5-3 1.5-1 2-3.5.5-5 M7 17l2-2" },
    { "upright", "Upright Bass", "BASS", "M12 1.5v5 M9 6.5h6c0 3 4 4 4 8 0 4-3 7-7 7s-7-3-7-7c0-4 4-5 4-8 M10 12h4 M12 9v10 M12 21.5v1.5" },
    { "dibox", "DI Box", "BASS", "M3 7h18v10H3z M7 10.5a1.5 1.5 0 1 1 0 3a1.5 1.5 0 1 1 0-3 M17 10.5a1.5 1.5 0 1 1 0 3a1.5 1.5 0 1 1 0-3 M11 10h2v4h-2z" },
    // GITAR
    { "guitar", "Acoustic Guitar", "GITAR", "M20 4l-7.5 7.5 M18.5 2.5l3 3 M12.5 11.5c-1.5-1.5-3.5-1-4.5 0-2-.5-4 1-4.5 3-.5 2.5 1 5 3.5 6 2 .5 4-.5 4.5-2.5 1-1 1.5-3 1-4.5 1-1 1.5-1 0-2 M8 15a1.5 1.5 0 1 1 0 3a1.5 1.5 0 1 1 0-3" },
    { "eguitar", "Electric Guitar", "GITAR", "M20 4l-8 8 M18.5 2.5l3 3 M12 12l-3-1-5 5 2 2-1 3 3-1 2 2 5-5-1-3z M9 15l2 2" },
    { "ukulele", "Ukulele", "GITAR", "M18 6l-5 5 M17 4l3 3 M13 11c-1-1-2.5-1-3.5 0-1.5 0-3 1-3.5 2.5-.5 2 .5 4 2.5 4.5 1.5.5 3 0 3.5-1.5 1-.5 1.5-2 1-3 1-.5 1-1.5 0-2.5 M9.5 13.5a1 1 0 1 1 0 2a1 1 0 1 1 0-2" },
    { "banjo", "Banjo", "GITAR", "M9 10a6 6 0 1 1 0 12a6 6 0 1 1 0-12 M9 13a3 3 0 1 1 0 6a3 3 0 1 1 0-6 M13 12L21 4 M19.5 2.5l3 3" },
    { "pedal", "Pedal Board", "GITAR", "M6 3h12v18H6z M12 6a2 2 0 1 1 0 4a2 2 0 1 1 0-4 M8 14h8v5H8z" },
    { "amp", "Amp", "GITAR", "M3 5h18v15H3z M3 9h18 M12 11a4 4 0 1 1 0 8a4 4 0 1 1 0-8 M6 7h.01 M9 7h.01" },
    // KEYS
    { "piano", "Piano", "KEYS", "M4 20V6a4 4 0 0 1 8 0c0 3 4 3 6 6 2 2 2 4 2 8z M4 17h16 M7 17v3 M10 17v3 M13 17v3 M16 17v3" },
    { "keys", "Keys", "KEYS", "M2 6h20v12H2z M7 13v5 M12 13v5 M17 13v5 M5 6v7h4V6 M10 6v7h4V6 M15 6v7h4V6" },
    { "epiano", "EP Piano", "KEYS", "M2 7h20v7H2z M5 7v4 M8 7v4 M12 7v4 M15 7v4 M19 7v4 M5 14l-2 7 M19 14l2 7 M4 18h16" },
    { "organ", "Organ", "KEYS", "M5 19V11 M9 19V7 M12 19V4 M15 19V7 M19 19V11 M3 19h18 M3 22h18" },
    { "accordion", "Accordion", "KEYS", "M3 6h4v12H3z M17 6h4v12h-4z M7 6l2.5 12L12 6l2.5 12L17 6 M7 18h10 M7 6h10" },
    { "melodica", "Melodica", "KEYS", "M6 9h15v6H6z M9 9v3 M12 9v3 M15 9v3 M18 9v3 M6 12H3 M3 12V5" },
    // SYNTH
    { "synth", "Synth", "SYNTH", "M2 10h20v10H2z M2 15h20 M6 15v5 M10 15v5 M14 15v5 M18 15v5 M5 4a1.5 1.5 0 1 1 0 3a1.5 1.5 0 1 1 0-3 M11 4a1.5 1.5 0 1 1 0 3a1.5 1.5 0 1 1 0-3 M16 5.5h5" },
    { "synthlead", "Synth Lead", "SYNTH", "M2 18L8 6v12l6-12v12l6-12v12" },
    { "squarelead", "Square Lead", "SYNTH", "M2 17V7h5v10h5V7h5v10h5" },
    { "synthpad", "Pad", "SYNTH", "M2 7c3-4 6-4 9 0s6 4 9 0 M2 12c3-4 6-4 9 0s6 4 9 0 M2 17c3-4 6-4 9 0s6 4 9 0" },
    { "subbass", "Sub Bass", "SYNTH", "M2 12c2.5-7 7.5-7 10 0s7.5 7 10 0 M5 21h14" },
    { "noisefx", "Noise FX", "SYNTH", "M2 12l2-5 2 9 2-11 2 13 2-9 2 6 2-8 2 10 2-5" },
    { "sequencer", "Step Sequencer", "SYNTH", "M3 5h3v3H3z M8 5h3v3H8z M13 5h3v3h-3z M18 5h3v3h-3z M3 11h3v3H3z M8 11h3v3H8z M13 11h3v3h-3z M18 11h3v3h-3z M3 18h18" },
    { "sampler", "Sampler", "SYNTH", "M3 3h18v18H3z M6 6h12v4H6z M6 13h5v5H6z M13 13h5v5h-5z" },
    { "wave", "Wave", "SYNTH", "M2 12c2-6 4-6 5 0s3 6 5 0 3-6 5 0 3 6 5 0" },
    // STRINGS
    { "violin", "Violin", "STRINGS", "M12 1v7 M10 2h4 M12 8c-3 0-4 2-3.5 4-1.5 1-2 3-1.5 5 .5 3 3 4 5 4s4.5-1 5-4c.5-2 0-4-1.5-5 .5-2-.5-4-3.5-4 M10 14v3 M14 14v3 M12 21v2" },
    { "cello", "Cello", "STRINGS", "M12 1v6 M12 7c-3.5 0-5 2-4.5 4.5-2 1-2.5 3.5-2 5.5.5 3 3.5 4 6.5 4s6-1 6.5-4c.5-2 0-4.5-2-5.5.5-2.5-1-4.5-4.5-4.5 M12 21v2.5 M10 13v3 M14 13v3" },
    { "harp", "Harp", "STRINGS", "M5 3v18h14 M5 3c6 0 9 4 14 18 M9 5v16 M13 9v12 M16 14v7" },
    { "strings", "String Section", "STRINGS", "M6 3v18 M10 3v18 M14 3v18 M18 3v18 M3 15L21 7" },
    // BRASS
    { "trumpet", "Trumpet", "BRASS", "M2 10.5h11v3H2z M13 10.5l8-4.5v12l-8-4.5 M5 10.5V7 M8 10.5V7 M11 10.5V7" },
    { "trombone", "Trombone", "BRASS", "M2 9h15 M2 15h15 M2 9v6 M17 9l5-4v14l-5-4z M9 9v6" },
    { "sax", "Saxophone", "BRASS", "M9 2l3 2v11c0 3 2 5 4 5s3-1 3-3v-3l2-1 M12 7h-2 M12 10h-2 M12 13h-2 M7 2h4" },
    { "brass", "Brass Section", "BRASS", "M12 4a8 8 0 1 1 0 16a8 8 0 1 1 0-16 M12 8a4 4 0 1 1 0 8a4 4 0 1 1 0-8 M18 15l4 4-3 3-4-4" },
    // WOODWIND
    { "flute", "Flute", "WOODWIND", "M2 10h20v4H2z M4 10v4 M8 12h.01 M11 12h.01 M14 12h.01 M17 12h.01" },
    { "clarinet", "Clarinet", "WOODWIND", "M11 2h2v15l3 5H8l3-5z M12 6h.01 M12 9h.01 M12 12h.01" },
    { "oboe", "Oboe", "WOODWIND", "M12 2v3 M11 5h2v14l1.5 3h-5l1.5-3z M12 8h.01 M12 11h.01 M12 14h.01" },
    // FX & UTILITY
    { "reverb", "Reverb", "FX & UTILITY", "M4 12h.01 M8 8a5.5 5.5 0 0 1 0 8 M12 5a10 10 0 0 1 0 14 M16 2.5a13.5 13.5 0 0 1 0 19" },
    { "delay", "Delay", "FX & UTILITY", "M3 8v8 M9 9.5v5 M15 10.5v3 M21 11.5v1 M3 20h18" },
    { "pingpong", "Ping Pong", "FX & UTILITY", "M3 5v14 M21 5v14 M5 18l7-10 7 10 M12 3a2 2 0 1 1 0 4a2 2 0 1 1 0-4" },
    { "fx", "FX", "FX & UTILITY", "M12 3v5 M12 16v5 M3 12h5 M16 12h5 M6 6l3 3 M15 15l3 3 M18 6l-3 3 M9 15l-3 3" },
    { "fxreturn", "FX Return", "FX & UTILITY", "M20 5v7a4 4 0 0 1-4 4H5 M9 12l-4 4 4 4" },
    { "group", "Group", "FX & UTILITY", "M4 6h10 M4 12h10 M4 18h10 M17 6h3v12h-3 M20 12h2" },
    { "submix", "Sub Mix", "FX & UTILITY", "M3 5c6 0 7 7 12 7 M3 12h12 M3 19c6 0 7-7 12-7 M15 12h6 M18 9l3 3-3 3" },
    { "talkback", "Talkback", "FX & UTILITY", "M8 4a2.5 2.5 0 0 1 2.5 2.5v4a2.5 2.5 0 0 1-5 0v-4A2.5 2.5 0 0 1 8 4 M3.5 10a4.5 4.5 0 0 0 9 0 M8 14.5V18 M5 18h6 M14 4h8v6h-4l-3 3v-3h-1z" },
    { "monitor", "Monitor", "FX & UTILITY", "M3 18L7 7h14v11z M14 10a2.5 2.5 0 1 1 0 5a2.5 2.5 0 1 1 0-5" },
    { "speaker", "Speaker", "FX & UTILITY", "M6 2h12v20H6z M12 5a2 2 0 1 1 0 4a2 2 0 1 1 0-4 M12 11a4.5 4.5 0 1 1 0 9a4.5 4.5 0 1 1 0-9" },
    { "subwoofer", "Subwoofer", "FX & UTILITY", "M3 4h18v16H3z M12 6a6 6 0 1 1 0 12a6 6 0 1 1 0-12 M12 10a2 2 0 1 1 0 4a2 2 0 1 1 0-4" },
    { "headphones", "Headphones", "FX & UTILITY", "M4 15v-3a8 8 0 0 1 16 0v3 M4 14h3v7H4z M17 14h3v7h-3z" },
    { "auxin", "Aux In", "FX & UTILITY", "M2 12h9 M8 9l3 3-3 3 M14 6h4v12h-4z M18 10h4 M18 14h4" },
    { "playback", "Playback", "FX & UTILITY", "M12 3a9 9 0 1 1 0 18a9 9 0 1 1 0-18 M10 8v8l6-4z" },
    { "click", "Click", "FX & UTILITY", "M8 3h8l4 18H4z M12 17l5-11 M7 17h10" },
    { "music", "Note", "FX & UTILITY", "M9 18V5l11-2v13 M9 18a3 3 0 1 1-6 0a3 3 0 1 1 6 0 M20 16a3 3 0 1 1-6 0a3 3 0 1 1 6 0" },
    { "line", "Line", "FX & UTILITY", "M4 12h4l2-5 4 10 2-5h4" },
    { "app", "App", "FX & UTILITY", "M3 4h18v16H3z M3 8h18 M6 6h.01 M9 6h.01" },
    { "pad", "Sample Pad", "FX & UTILITY", "M3 3h8v8H3z M13 3h8v8h-8z M3 13h8v8H3z M13 13h8v8h-8z" },
    { "star", "Star", "FX & UTILITY", "M12 3l2.6 5.6 6.1.7-4.5 4.2 1.2 6L12 16.6 6.6 19.5l1.2-6L3.3 9.3l6.1-.7Z" },
    { "blank", "Blank", "FX & UTILITY", "M4 4h3 M10 4h4 M17 4h3v3 M20 10v4 M20 17v3h-3 M14 20h-4 M7 20H4v-3 M4 14v-4 M4 7V4" },
    // SOUNDBOARD
    { "applause", "Applause", "SOUNDBOARD", "M7 12l5-7 2 1-3 5 M9 14l6-8 2 1-5 8 M5 13c-1 4 1 8 5 8s6-3 6-6 M3 6L1.5 4.5 M6 4V2 M19 16l3 1 M19 12h3" },
    { "airhorn", "Air Horn", "SOUNDBOARD", "M3 10h5v11H3z M4 10V7h3v3 M8 14l9-5v12l-9-5 M19 12l3-1.5 M19 16h3" },
    { "drumroll", "Drum Roll", "SOUNDBOARD", "M4 13a8 2.5 0 1 0 16 0a8 2.5 0 1 0-16 0 M4 13v5a8 2.5 0 0 0 16 0v-5 M7 3l3 6 M17 3l-3 6 M11 3h2" },
    { "bell", "Bell / Correct", "SOUNDBOARD", "M12 3c-4 0-6 3-6 7v5l-2 3h16l-2-3v-5c0-4-2-7-6-7 M10 21h4 M12 1.5v1.5" },
    { "check", "Correct", "SOUNDBOARD", "M12 2.5a9.5 9.5 0 1 1 0 19a9.5 9.5 0 1 1 0-19 M7 12.5l3.5 3.5L17 9" },
    { "cross", "Wrong", "SOUNDBOARD", "M12 2.5a9.5 9.5 0 1 1 0 19a9.5 9.5 0 1 1 0-19 M8.5 8.5l7 7 M15.5 8.5l-7 7" },
    { "siren", "Siren", "SOUNDBOARD", "M6 19v-6a6 6 0 0 1 12 0v6z M4 22h16 M12 2v2 M4.5 5l1.5 1.5 M19.5 5L18 6.5 M2 12h2 M20 12h2" },
    { "tada", "Tada", "SOUNDBOARD", "M3 21l5-13 8 8z M11 6l1-3 M16 7l3-2 M17 12l3 1 M14 3h.01 M20 9h.01" },
    { "sad", "Sad", "SOUNDBOARD", "M12 2.5a9.5 9.5 0 1 1 0 19a9.5 9.5 0 1 1 0-19 M8 16c2-2 6-2 8 0 M9 9.5h.01 M15 9.5h.01" },
    { "laugh", "Laugh", "SOUNDBOARD", "M12 2.5a9.5 9.5 0 1 1 0 19a9.5 9.5 0 1 1 0-19 M7.5 13h9a4.5 4.5 0 0 1-9 0 M8 8l2 1.5-2 1.5 M16 8l-2 1.5 2 1.5" },
    { "heart", "Heart", "SOUNDBOARD", "M12 20s-8-5-8-11a4.5 4.5 0 0 1 8-2.8A4.5 4.5 0 0 1 20 9c0 6-8 11-8 11" },
    { "fire", "Fire", "SOUNDBOARD", "M12 22c-4 0-7-3-7-7 0-5 5-7 5-12 3 2 4 5 4 7 1-1 1.5-2 1.5-3 2 2 3.5 5 3.5 8 0 4-3 7-7 7" },
    { "money", "Cash", "SOUNDBOARD", "M2 6h20v12H2z M12 9a3 3 0 1 1 0 6a3 3 0 1 1 0-6 M5 9v6 M19 9v6" },
    { "bomb", "Explosion", "SOUNDBOARD", "M10 7a7 7 0 1 1 0 14a7 7 0 1 1 0-14 M14 8l2-2 M16 6c1-2 3-2 4-1 M20 2l1 1 M21 5h1.5" },
    { "thumb", "Thumbs Up", "SOUNDBOARD", "M7 10v11H3V10z M7 11l4-8c2 0 3 1 2.5 3L13 10h6c1.5 0 2.5 1.5 2 3l-2 6c-.5 1.5-1.5 2-3 2H7" },
    { "bolt", "Laser / Zap", "SOUNDBOARD", "M13 2L4 14h7l-1 8l9-12h-7z" },
    { "spring", "Boing", "SOUNDBOARD", "M4 4h16 M6 4c0 2 12 2 12 4s-12 2-12 4 12 2 12 4-12 2-12 4 M4 20h16" },
    { "heartbeat", "Heartbeat", "SOUNDBOARD", "M2 12h5l2-5 3 10 2-7 1 2h7" },
    { "timer", "Countdown", "SOUNDBOARD", "M12 5a8 8 0 1 1 0 16a8 8 0 1 1 0-16 M12 9v4l3 2 M10 2h4 M12 2v3 M19 6l1.5-1.5" },
    { "bug", "Crickets", "SOUNDBOARD", "M12 7a4 6 0 1 1 0 12a4 6 0 1 1 0-12 M8 11H4 M8 15H4 M16 11h4 M16 15h4 M10 7L8 3 M14 7l2-4 M12 9v10" },
    { "gong", "Gong", "SOUNDBOARD", "M3 21V3h18v18 M12 7a5 5 0 1 1 0 10a5 5 0 1 1 0-10 M12 3v4" },
    { "whoosh", "Whoosh", "SOUNDBOARD", "M3 8h11a3 3 0 1 0-3-3 M3 12h16a3 3 0 1 1-3 3 M3 16h7" },
};
} // namespace

// Hands out the whole table in its written order, which its readers depend on. iconPathFor stops
// at the first matching id, so a repeated id would show the first drawing in both of its picker
// cells. IconPicker lists the icons of a category in table order and appends categories it was not
// given in the order they first occur here. Categories are matched as text, so a different
// spelling opens a section of its own. Path coordinates have to stay on the 24 unit grid, because
// drawIcon divides by 24 when it scales.
const std::vector<IconDef>& iconLibrary()
{
    // Built on the first call and only then, which makes it usable from other static initialisers
    // whatever their order; the language also guards this first construction against concurrent
    // callers. The length comes from the array, so a new row needs no count to be updated. As the
    // vector is const, no caller can add or remove entries and so invalidate a reference or
    // iterator that another one holds.
    static const std::vector<IconDef> lib (std::begin (kIcons), std::end (kIcons));
    // Returned by reference and valid until statics are destroyed at exit. Callers should bind it
    // by reference as well, since a plain copy would duplicate the whole table.
    return lib;
}

} // namespace vx
