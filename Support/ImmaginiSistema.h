// The two program-wide lists of the desktop's file-type pictures, large and small, that the file
// lists of the registries and of the mail functions show. They are made once at start and belong
// to the application object, which frees them at exit. Main thread only.
#pragma once

class TImageList;

// Makes both lists when the application exists and they are not made yet.
void InitSystemImageLists();
// The lists; nullptr before InitSystemImageLists.
TImageList* SystemImagesLarge();
TImageList* SystemImagesSmall();
