# Writes a 3DS file of a cube of side 2 (the engine's axes), with materials
# named per face; used for the cube example production.
import struct
def chunk(cid, payload): return struct.pack('<HI', cid, 6 + len(payload)) + payload
def cube(materials=None, transparent_faces=0, uv=True, size=1.0, face_mat=None):
    # engine coords -> file coords (x, -z, y)
    V = []
    for i in range(8):
        V.append(((1 if i & 1 else -1) * size, (1 if i & 2 else -1) * size, (1 if i & 4 else -1) * size))
    quads = [(4,5,7,6),(0,2,3,1),(1,3,7,5),(0,4,6,2),(2,6,7,3),(0,1,5,4)]
    tris = []
    for q in quads:
        a,b,c,d = [V[k] for k in q]
        e1 = [b[k]-a[k] for k in range(3)]; e2 = [c[k]-a[k] for k in range(3)]
        n = (e1[1]*e2[2]-e1[2]*e2[1], e1[2]*e2[0]-e1[0]*e2[2], e1[0]*e2[1]-e1[1]*e2[0])
        cen = [sum(V[k][j] for k in q)/4 for j in range(3)]
        if sum(n[j]*cen[j] for j in range(3)) < 0: q = q[::-1]
        tris += [(q[0],q[1],q[2]),(q[0],q[2],q[3])]
    verts = b''.join(struct.pack('<3f', x, -z, y) for (x,y,z) in V)
    faces = b''.join(struct.pack('<4H', a, b, c, 0) for (a,b,c) in tris)
    body = chunk(0x4110, struct.pack('<H', 8) + verts)
    fl = struct.pack('<H', len(tris)) + faces
    if face_mat:
        for name, idx in face_mat:
            fl += chunk(0x4130, name.encode() + b'\0' + struct.pack('<H', len(idx)) + b''.join(struct.pack('<H', i) for i in idx))
    body += chunk(0x4120, fl)
    if uv:
        body += chunk(0x4140, struct.pack('<H', 8) + b''.join(struct.pack('<2f', (i & 1) * 1.0, ((i >> 1) & 1) * 1.0) for i in range(8)))
    obj = chunk(0x4000, b'Cube\0' + chunk(0x4100, body))
    mats = b''
    for (name, rgb, transp, tex) in (materials or []):
        m = chunk(0xA000, name.encode() + b'\0') + chunk(0xA020, chunk(0x0011, bytes(rgb)))
        m += chunk(0xA010, chunk(0x0011, bytes(rgb)))
        if transp: m += chunk(0xA050, chunk(0x0030, struct.pack('<H', transp)))
        if tex: m += chunk(0xA200, chunk(0xA300, tex.encode() + b'\0'))
        mats += chunk(0xAFFF, m)
    return chunk(0x4D4D, chunk(0x3D3D, mats + obj))


if __name__ == '__main__':
    # The example's cube: red sides, a half-transparent blue front.
    import sys
    out = sys.argv[1] if len(sys.argv) > 1 else 'data/cube.3ds'
    mats = [('Red', (255, 0, 0), 0, None), ('Glass', (0, 0, 255), 50, None)]
    open(out, 'wb').write(cube(mats, face_mat=[('Red', list(range(2, 12))), ('Glass', [0, 1])]))
