// The phones of the LNA files that livedecode writes, in byte order: the
// acoustic model's phones without its two noise phones.  The same list is
// installed as a phone-name file for the viewer (phones.txt beside this
// folder), and -print_phones writes it.
#ifndef LIVEDECODE_PHONE_SET_H
#define LIVEDECODE_PHONE_SET_H

constexpr int kPhoneCount = 40;

// The names in byte order.
extern const char *const kPhoneNames[kPhoneCount];

// The byte index of a word of the phone decoder's dictionary: the phone it
// names, SIL for the sentence markers and the silence word, -1 for anything
// else.
int phoneIndex(const char *word);

#endif
