#pragma once

#include "compat/Export.h"
#include "compat/com/ComTypes.h"
#include "components/vxmodel/IModelElement.h"
#include "components/vxmodel/IModelEvents.h"
#include "components/vxmodel/ScanRecords.h"

struct VXDepthParms;
struct VXFilterParms;
struct VXMatrixPixel;
struct VXPixel;
struct VXTriangle;
struct VXVector;
struct VXVertex;
struct VXMemBuff;
struct VXUVDepth;
struct VXPlane;
struct VXPoint;
struct VXUVOverlap;

inline constexpr CLSID CLSID_Scan = MakeGuid("B11926F4-277E-41B4-B10B-90F138CCB383");

// A scan: one view of the object, its depth grids, mesh and texture, kept in the scan's storage.
class ORVELLE_API IScan : public IModelElement
{
public:
    static constexpr IID Iid = MakeGuid("18FFE7C4-0585-4920-B19F-6EE9DA8E0F76");

    // File names of the scan's texture image and raw texture.
    virtual HRESULT get_TextureName(BSTR* pbstrName) = 0;
    virtual HRESULT put_TextureName(BSTR bstrName) = 0;
    virtual HRESULT get_RawTextureName(BSTR* pbstrName) = 0;
    virtual HRESULT put_RawTextureName(BSTR bstrName) = 0;
    // Runs the depth filters with the record and rebuilds the mesh.
    virtual HRESULT Filter(VXFilterParms* pParms) = 0;
    // The filter record the scan was last processed with.
    virtual HRESULT get_FilterParms(VXFilterParms* pParms) = 0;
    // Fires the before and after update of the event for this scan while its events are enabled.
    virtual HRESULT UpdateEvent(eVXUpdateType event) = 0;
    virtual HRESULT SuspendUpdateEvents() = 0;
    virtual HRESULT ResumeUpdateEvents() = 0;
    virtual HRESULT get_TempFixed(LONG* pbFixed) = 0;
    virtual HRESULT put_TempFixed(LONG bFixed) = 0;
    virtual HRESULT get_UpdatedGUID(LONG bModel, BSTR* pbstrGUID) = 0;
    virtual HRESULT LoadTopology(LONG bLUT) = 0;
    // Releases the mesh, writing it first when bWrite is not 0.
    virtual HRESULT UnloadTopology(LONG bWrite) = 0;
    virtual HRESULT get_VertexCount(LONG* pnCount) = 0;
    virtual HRESULT get_TriangleCount(LONG* pnCount) = 0;
    virtual HRESULT GetSignature(LONG nValues, LONG* pValues) = 0;
    virtual HRESULT SetOriginalVersion(ULONG major) = 0;

    // ---- records, streams, calibration, depth input, raw-depth cleaning ----
    // Size of the texture image in texture pixels.
    virtual HRESULT get_Width(LONG* pWidth) = 0;
    virtual HRESULT put_Width(LONG width) = 0;
    virtual HRESULT get_Height(LONG* pHeight) = 0;
    virtual HRESULT put_Height(LONG height) = 0;
    // The depth grid record the scan engine delivered with the depth.
    virtual HRESULT get_DepthParms(VXDepthParms* pParms) = 0;
    virtual HRESULT put_DepthParms(VXDepthParms* pParms) = 0;
    virtual HRESULT put_FilterParms(VXFilterParms* pParms) = 0;
    // The laser calibration as a memory blob; GetCalibration answers a size query (cb 0) with S_FALSE.
    virtual HRESULT PutCalibration(VXMemBuff calibration) = 0;
    virtual HRESULT GetCalibration(VXMemBuff* pCalibration) = 0;
    // Writes the calibration as a calibration file.
    virtual HRESULT WriteCalibration(BSTR bstrFileName) = 0;
    // 1 while the mesh was generated on the depth grid.
    virtual HRESULT get_Initialized(LONG* pbInitialized) = 0;
    // Empties the depth grids, the calibration and the loaded mesh; the streams keep them.
    virtual HRESULT Flush() = 0;
    // Replaces the raw depth by the samples on a grid of pParms->w by pParms->h.
    virtual HRESULT PutDepth(LONG nValues, VXUVDepth* pUVDepth, VXDepthParms* pParms) = 0;
    // The raw depth's samples ordered by u, then v; *pnValues 0 counts them.
    virtual HRESULT GetDepth(LONG* pnValues, VXUVDepth* pUVDepth) = 0;

    // ---- loading, look-up tables, raw topology, normals, culling, removal, reprocessing ----
    // Makes either the scan's stored mesh (bRaw 0) or a raw mesh filtered from its depth grid
    // (bRaw not 0; nCombine above 0 is the decimation) the loaded topology.
    virtual HRESULT ComputeRawTopology(LONG nCombine, LONG bRaw) = 0;
    // Adds the triangle whose corners are the texture positions (tu, tv) with the points given;
    // S_FALSE when it is not added.
    virtual HRESULT AddTriangleT(float tu1, float tv1, VXPoint* pPoint1, float tu2, float tv2,
                                 VXPoint* pPoint2, float tu3, float tv3, VXPoint* pPoint3) = 0;
    // The vertex indices AddTriangleT would give the corners.
    virtual HRESULT GetNewTriangleABC(float tu1, float tv1, VXPoint* pPoint1, float tu2, float tv2,
                                      VXPoint* pPoint2, float tu3, float tv3, VXPoint* pPoint3, LONG* pA,
                                      LONG* pB, LONG* pC) = 0;
    // Drops the disabled vertices and triangles of the stored mesh and runs the topology generation
    // again on what is left.
    virtual HRESULT ProcessTopology(LONG bComputeLUT, LONG bComputeNormals, LONG deburRepeat) = 0;

    // ---- mesh access, strips, vertex disabling, edge counts, boundaries ----
    // The mesh: vertex position p is vertex p of the loaded topology, triangle position p its triangle
    // p + 1 (triangle 0 is the placeholder). Points cross in model units.
    virtual HRESULT put_VertexCount(LONG count) = 0;
    virtual HRESULT get_Vertex(LONG pos, VXVertex* pVertex) = 0;
    virtual HRESULT putref_Vertex(LONG pos, VXVertex vertex) = 0;
    virtual HRESULT GetVertices(LONG nElems, VXVertex* pVertices) = 0;
    virtual HRESULT GetVerticesEx(LONG nStart, LONG nElems, VXVertex* pVertices) = 0;
    virtual HRESULT put_TriangleCount(LONG count) = 0;
    virtual HRESULT get_Triangle(LONG pos, VXTriangle* pTriangle) = 0;
    virtual HRESULT putref_Triangle(LONG pos, VXTriangle triangle) = 0;
    virtual HRESULT GetTriangles(LONG nElems, VXTriangle* pTriangles) = 0;
    virtual HRESULT GetTrianglesEx(LONG nStart, LONG nElems, VXTriangle* pTriangles) = 0;
    // A whole mesh, then the topology processing.
    virtual HRESULT PutTopology(LONG nVertices, VXVertex* pVertices, LONG nTriangles,
                                VXTriangle* pTriangles) = 0;
    // One chunk of a mesh of the given totals.
    virtual HRESULT PutTopologyEx(LONG nTotalVertices, LONG nVerticesStart, LONG nVertices,
                                  VXVertex* pVertices, LONG nTotalTriangles, LONG nTrianglesStart,
                                  LONG nTriangles, VXTriangle* pTriangles) = 0;
    // Triangle strips: the flat form into a buffer, or kept in the scan for the three getters below.
    virtual HRESULT GetTristrips(LONG maxElems, LONG* pTristrips, LONG* pnElems) = 0;
    virtual HRESULT GetTristripCount(LONG* pnCount) = 0;
    virtual HRESULT GetTristripLength(LONG nIndex, LONG* pnLength) = 0;
    virtual HRESULT GetTristrip(LONG nIndex, LONG* pStrip, LONG* pStripLen) = 0;
    virtual HRESULT get_TriangleNormal(LONG pos, VXVector* pNormal) = 0;
    // Square inches.
    virtual HRESULT get_SurfaceArea(double* pArea) = 0;
    // Reverses the winding of every triangle and the direction of every normal.
    virtual HRESULT Flip() = 0;
    virtual HRESULT GetRawTopology(LONG nCombine, LONG maxVertices, VXVertex* pVertices, LONG* pnVertices,
                                   LONG maxTriangles, VXTriangle* pTriangles, LONG* pnTriangles) = 0;
    virtual HRESULT GetDecimated(float tolerance, LONG cycles, LONG preserve_edges, LONG maxVertices,
                                 VXVertex* pVertices, LONG* pnVertices, LONG maxTriangles,
                                 VXTriangle* pTriangles, LONG* pnTriangles) = 0;
    // Marks a vertex and its triangles disabled in the look-up tables, by pixel, texture coordinate,
    // look-up cell or index.
    virtual HRESULT DisableVertex(VXPixel* pPixel) = 0;
    virtual HRESULT DisableVertexT(float tu, float tv) = 0;
    virtual HRESULT DisableVertexM(LONG mu, LONG mv) = 0;
    virtual HRESULT DisableVertexI(LONG pos) = 0;
    // How far a look-up cell lies inside the region of enabled vertices: 1 on its edge.
    virtual HRESULT ComputeEdgeCount() = 0;
    virtual HRESULT get_EdgeCount(VXPixel* pPixel, LONG* pEdgeCount) = 0;
    virtual HRESULT get_EdgeCountT(float tu, float tv, LONG* pEdgeCount) = 0;
    virtual HRESULT get_EdgeCountM(LONG mu, LONG mv, LONG* pEdgeCount) = 0;
    // The outlines of the mesh as loops of look-up cells, each after a (-1, -1) separator.
    virtual HRESULT GetBoundariesM(LONG maxElems, VXMatrixPixel* pBoundaries, LONG* pnElems) = 0;

    // ---- coordinates, points and normals, pierce, overlap, plane cut ----
    // Coordinates: pixel (u, v as fractions of the texture), texture (tu, tv in texture pixels) and
    // matrix (mu, mv: a cell of the vertex look-up matrix). Points and normals of the T and M forms
    // are in inches; the others in model units.
    virtual HRESULT get_AverageDiagonalLength(float* pLength) = 0;
    virtual HRESULT GetMatrixDimensions(LONG* pWidth, LONG* pHeight, LONG* pLeft, LONG* pRight, LONG* pTop,
                                        LONG* pBottom, LONG* pUStep, LONG* pVStep) = 0;
    virtual HRESULT GetMatrixCoordinate(float tu, float tv, LONG* pMu, LONG* pMv) = 0;
    virtual HRESULT GetTextureCoordinate(LONG mu, LONG mv, float* pTu, float* pTv) = 0;
    virtual HRESULT GetVertexIndexM(LONG mu, LONG mv, LONG* pIndex) = 0;
    virtual HRESULT get_Point(VXPixel* pPixel, VXPoint* pPoint) = 0;
    virtual HRESULT putref_Point(VXPixel* pPixel, VXPoint* pPoint) = 0;
    virtual HRESULT get_PointT(float tu, float tv, VXPoint* pPoint) = 0;
    virtual HRESULT putref_PointT(float tu, float tv, VXPoint* pPoint) = 0;
    virtual HRESULT get_PointM(LONG mu, LONG mv, VXPoint* pPoint) = 0;
    virtual HRESULT putref_PointM(LONG mu, LONG mv, VXPoint* pPoint) = 0;
    virtual HRESULT get_Normal(VXPixel* pPixel, VXVector* pNormal) = 0;
    virtual HRESULT get_NormalT(float tu, float tv, VXVector* pNormal) = 0;
    virtual HRESULT get_NormalM(LONG mu, LONG mv, VXVector* pNormal) = 0;
    virtual HRESULT Evaluate(VXPixel* pPixel, VXPoint* pPoint, VXVector* pNormal) = 0;
    virtual HRESULT EvaluateT(float tu, float tv, VXPoint* pPoint, VXVector* pNormal) = 0;
    virtual HRESULT GetNearestVertex(float tu, float tv, LONG* pnVertex) = 0;
    virtual HRESULT GetXYRange(float* pXmin, float* pXmax, float* pYmin, float* pYmax) = 0;
    // Where the segment of half-length tolerance through the centre along the pierce vector meets the
    // mesh; S_FALSE when it meets nothing.
    virtual HRESULT Pierce(VXPoint* pCenterPoint, VXVector* pPierceVector, VXVector* pHalfSpace,
                           float tolerance, VXVertex* pHit, LONG* pTrianglePos) = 0;
    virtual HRESULT PierceT(VXPoint* pCenterPoint, VXVector* pPierceVector, VXVector* pHalfSpace,
                            float tolerance, float* pTu, float* pTv, VXPoint* pPoint, VXVector* pNormal,
                            LONG* pTrianglePos) = 0;
    // The cells of this scan whose vertices lie on the neighbour's surface, with the neighbour's
    // texture coordinate (and triangle) of each; S_FALSE when more than maxElems were found.
    virtual HRESULT Overlap(IScan* pNeighborScan, float tolerance, VXVector* pPierceVector, LONG nSkip,
                            VXMatrixPixel* pSkip, LONG maxElems, VXUVOverlap* pOverlap, LONG* pnElems) = 0;
    virtual HRESULT OverlapEx(IScan* pNeighborScan, float tolerance, VXVector* pPierceVector, LONG nSkip,
                              VXMatrixPixel* pSkip, LONG maxElems, VXUVOverlap* pOverlap, LONG* pnElems,
                              LONG* pTriIndices) = 0;
    // Writes the sections of the mesh with the plane (and repeat planes moved or turned by delta) as
    // curve files in the diagnostic output folder.
    virtual HRESULT PlaneCut(VXPlane* pPlane, LONG repeat, float delta) = 0;

    // ---- depth filters, topology generation, debur, texture filtering, the filter driver ----

    // ---- decimation, copy, clone and restore ----

protected:
    ~IScan() = default;
};
