#pragma once
// The gift scenes of "Gift": the catalogue "GiftView" (its initial scene), its grid "CollectionGift", the send
// screen "SendGiftView" and my gifts "MyGiftView".
void OLRegisterGiftScenes();
