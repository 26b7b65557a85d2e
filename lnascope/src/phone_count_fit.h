// Which numbers of phones an LNA file or a phone-name list fits.  The file
// does not record its number of phones, and a wrong -num_phones (forgetting
// -num_phones 40 for a 40-phone recogniser is the likeliest slip) misaligns
// every record after the first: the picture is then garbage and the reader
// may not even notice.  These checks find the counts that would fit, for a
// warning that says so.  Nothing here touches the viewer's state.
#ifndef LNASCOPE_PHONE_COUNT_FIT_H
#define LNASCOPE_PHONE_COUNT_FIT_H

#include <stddef.h>

#include <string>
#include <vector>

// Whether an LNA file of these bytes reads as records of 1 + phones bytes
// whose flag bytes are flags: its size is a whole number of records (at
// least one), and every flag byte is 0x00 or 0x80 (writers leave bits 0 to 6
// clear, while a probability byte in a flag's place is seldom 0 or 128).
bool phoneCountFits(const unsigned char *bytes, size_t size, int phones);

// The counts from minNumPhones to maxNumPhones that fit, less those whose
// records are whole numbers of the records of a smaller one that fits.
std::vector<int> fittingCounts(const unsigned char *bytes, size_t size);

// The warning (one line, with its newline) for an LNA file read with
// numPhones phones, or "" when nothing is amiss (also for a file shorter
// than one record, which is read as holding no frame).  It warns when the
// size is not a whole number of records, and when the file is a whole number
// of records but the count given does not fit and the flag bytes look like
// phone bytes: the first utterance ends within its first few frames and the
// file's last frame ends none, or another count fits.  path names the file
// in the warning.
std::string phoneCountWarning(const char *path, const unsigned char *bytes, size_t size, int numPhones);

// The warning for a phone-name list of `names` names read with numPhones
// phones, or "" when the list does not hold more names than that.
std::string listCountWarning(const char *path, long names, int numPhones);

#endif
