#pragma once

// The whole outward face of libtarvelin.so: plain C functions, looked up
// by name at run time. Texts returned by ProcessAudioData and
// GetIntermediateResult are UTF-8, owned by the library in one buffer shared
// by all handles, and valid until the next of these two calls that returns
// text (on any handle) or until the library is unloaded: copy them at once.

#define TARVELIN_EXPORT __attribute__((visibility("default")))

extern "C" {

// A recogniser over the installed models, or NULL (reason on standard error).
TARVELIN_EXPORT void *CreateSpeechRecognizer();
// The same load, given up (NULL) once stopRequested(userData) returns
// nonzero: it is asked between the steps of the load and while the model is
// read. Callers that find it missing use CreateSpeechRecognizer.
TARVELIN_EXPORT void *CreateSpeechRecognizerUnlessStopped(int (*stopRequested)(void *), void *userData);
TARVELIN_EXPORT void DestroySpeechRecognizer(void *handle);
// 16-bit mono samples at any rate; the text of an utterance finished by this
// block, or NULL.
TARVELIN_EXPORT const char *ProcessAudioData(void *handle, const short *samples, int count, int sampleRate);
TARVELIN_EXPORT const char *GetIntermediateResult(void *handle);
TARVELIN_EXPORT void ResetRecognizer(void *handle);
// Does nothing: returned texts stay owned by the library.
TARVELIN_EXPORT void FreeString(const char *text);

} // extern "C"
