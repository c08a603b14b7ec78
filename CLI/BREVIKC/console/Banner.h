#pragma once

/// Names the product, once in a run and only with DISPLAY_BANNER.
void printBanner();
