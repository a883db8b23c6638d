#pragma once
/* The interface between the program and its PDF module (a shared library built beside the
 * program and opened when the first PDF is drawn). Plain C: the module shares no state and
 * no C++ type with the program; it draws one page and writes its pixels into memory the
 * program gives it. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The name of the module's one entry (the version is in the name, so a module of another
 * build is refused when it is opened). The module's file name is the build's
 * (tarnwickfiler_pdf.so, tarnwickfiler_pdf.dll). */
#define TF_PDF_MODULE_ENTRY "tf_pdf_draw_page_v1"

typedef struct TfPdfBox {
    double x1, y1, x2, y2;
} TfPdfBox;

/* The page as the document describes it. */
typedef struct TfPdfPageInfo {
    int page_count;
    TfPdfBox crop_box;
    TfPdfBox media_box;
    int rotate_degrees; /* 0, 90, 180 or 270 */
} TfPdfPageInfo;

/* What the program wants drawn, chosen from the page's info: `pixels` holds width x height
 * x 4 bytes (R, G, B, A, rows top to bottom), owned by the program. A null `pixels` stops
 * the drawing (TF_PDF_STOPPED). */
typedef struct TfPdfTarget {
    int width;
    int height;
    double dpi;
    uint8_t* pixels;
} TfPdfTarget;

typedef struct TfPdfRequest {
    const char* bytes; /* the whole document */
    size_t size;
    int page; /* from 0 */
    void* context;
    TfPdfTarget (*choose_target)(void* context, const TfPdfPageInfo* info);
} TfPdfRequest;

enum TfPdfStatus {
    TF_PDF_DRAWN = 0,
    TF_PDF_NOT_A_PDF = 1,    /* not a document the reader understands, or locked */
    TF_PDF_NO_SUCH_PAGE = 2, /* `page_count` in the result says how many there are */
    TF_PDF_NOT_DRAWN = 3,    /* the renderer gave no picture */
    TF_PDF_STOPPED = 4,      /* the program gave no pixels */
    TF_PDF_FAILED = 5        /* anything else: `detail` says what */
};

typedef struct TfPdfResult {
    int status;
    int page_count;
    char detail[256];
} TfPdfResult;

/* Draws `request->page` over opaque white: every pixel written has alpha 255; pixels the
 * renderer does not reach stay as the program set them. */
typedef void (*TfPdfDrawPage)(const TfPdfRequest* request, TfPdfResult* result);

#ifdef __cplusplus
}
#endif
