-- The particle effects of the game, read once at start-up by the particle
-- manager: where the definition files and particle meshes live, the texture
-- groups the effects draw with, and the definition files to load (without
-- ".par"; each file's name is the namespace of its effects).
quembraSettings = {
    particleSetDirectoryRoot = "Data/ParticleSets/",
    meshDirectoryRoot = "@app:Data/ParticleMeshes/",
}

textureMap = {
    { filename = "@app:Textures/Particles/particles" },
}

parFiles = {
    { filename = "sparks" },
    { filename = "smoke" },
    { filename = "debris" },
    { filename = "pulse" },
    { filename = "feathers" },
}
