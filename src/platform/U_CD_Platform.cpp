// The platform layer's interfaces live beside this file; backends in linux/ and fake/.
