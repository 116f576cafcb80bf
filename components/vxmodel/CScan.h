#pragma once

#include "compat/com/ComCoClass.h"
#include "compat/com/ComObjectRoot.h"
#include "compat/com/ConnectionPointContainerImpl.h"
#include "compat/com/SupportErrorInfoImpl.h"
#include "components/vxmodel/CDepthMatrix.h"
#include "components/vxmodel/CMatrix4.h"
#include "components/vxmodel/CScanCalibration.h"
#include "components/vxmodel/CScanParms.h"
#include "components/vxmodel/CScanTexture.h"
#include "components/vxmodel/CSharedTopology.h"
#include "components/vxmodel/CTopologyDescriptor.h"
#include "components/vxmodel/CTriangleLUT.h"
#include "components/vxmodel/CVXLUTIndex.h"
#include "components/vxmodel/CVertexLUT.h"
#include "components/vxmodel/IModelElementImpl.h"
#include "components/vxmodel/IScan.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// One capture of the object: its raw and filtered depth grids, the mesh made from them, its texture
// record ("Texture": size and file names), its laser calibration and the settings it was processed
// with ("Parms").
//
// Persistence is write-through: every method that changes a stored member rewrites that member's
// stream at once. The mesh is not held per scan: it lives in the model's loaded topology
// (`Topology()`), which holds the mesh of one element at a time.
//
// The methods are spread over several files by area, one section of this header each.
class CScan : public CComObjectRoot,
              public CComCoClass<CScan, &CLSID_Scan>,
              public ISupportErrorInfoImpl<&IScan::Iid>,
              public IConnectionPointContainerImpl<CScan>,
              public IModelElementImpl<IErrorImpl<IScan>>
{
public:
    using ComMap =
        CComMap<ComEntry<IUnknown, IScan>, ComEntry<IVXUnknown, IScan>, ComEntry<IModelElement, IScan>,
                ComEntry<IScan>, ComEntry<ISupportErrorInfo>, ComEntry<IConnectionPointContainer>>;
    using ConnectionPoints = CConnectionPointMap<>;

    CScan();
    CScan(const CScan&) = delete;
    CScan& operator=(const CScan&) = delete;
    ~CScan();

    HRESULT FinalConstruct();
    void FinalRelease();

    HRESULT Error(const OLECHAR* description, HRESULT code) override;
    HRESULT get_RefCount(LONG* pRefCount) override;
    HRESULT Read() override;
    HRESULT Write() override;

    HRESULT get_TextureName(BSTR* pbstrName) override;
    HRESULT put_TextureName(BSTR bstrName) override;
    HRESULT get_RawTextureName(BSTR* pbstrName) override;
    HRESULT put_RawTextureName(BSTR bstrName) override;
    HRESULT Filter(VXFilterParms* pParms) override;
    HRESULT get_FilterParms(VXFilterParms* pParms) override;
    HRESULT UpdateEvent(eVXUpdateType event) override;
    HRESULT LoadTopology(LONG bLUT) override;
    HRESULT UnloadTopology(LONG bWrite) override;
    HRESULT get_VertexCount(LONG* pnCount) override;
    HRESULT get_TriangleCount(LONG* pnCount) override;
    HRESULT GetSignature(LONG nValues, LONG* pValues) override;

private:
    // Sets one of the texture names (cut to 259 characters), announced by `event`, and writes "Texture".
    HRESULT PutName(std::u16string CScanTexture::*name, BSTR bstrName, eVXUpdateType event);
    HRESULT GetName(const std::u16string& name, CMethodTrace& trace, const char16_t* text, BSTR* pbstrName);

public:
    // What the loaded topology holds for a scan: nothing, its stored mesh ("Topology"), or a raw mesh
    // computed from the depth grid that is never written back.
    enum TopologyKind : std::int32_t
    {
        kNoTopology = 0,
        kStoredTopology = 1,
        kRawTopology = 2,
    };

    // The loaded topology of the scan's model; a scan that belongs to no model has one of its own.
    CSharedTopology& Topology();
    // True when the loaded topology holds this scan's stored mesh.
    bool OwnsStoredTopology();
    // Marks the loaded topology as holding this scan's stored mesh, for a mesh about to be made or put
    // into it, whoever held it before.
    void TakeTopology();
    // The loaded topology's lock, held by the scan's methods that load, change or read the mesh.
    std::unique_lock<std::recursive_mutex> LockTopology() { return std::unique_lock(Topology().Mutex()); }

    // ---- records, streams, calibration, depth input, raw-depth cleaning ----

    HRESULT get_Width(LONG* pWidth) override;
    HRESULT put_Width(LONG width) override;
    HRESULT get_Height(LONG* pHeight) override;
    HRESULT put_Height(LONG height) override;
    HRESULT get_DepthParms(VXDepthParms* pParms) override;
    HRESULT put_DepthParms(VXDepthParms* pParms) override;
    HRESULT put_FilterParms(VXFilterParms* pParms) override;
    HRESULT PutCalibration(VXMemBuff calibration) override;
    HRESULT GetCalibration(VXMemBuff* pCalibration) override;
    HRESULT WriteCalibration(BSTR bstrFileName) override;
    HRESULT get_Initialized(LONG* pbInitialized) override;
    HRESULT Flush() override;
    HRESULT PutDepth(LONG nValues, VXUVDepth* pUVDepth, VXDepthParms* pParms) override;
    HRESULT GetDepth(LONG* pnValues, VXUVDepth* pUVDepth) override;

    // The level of detail no longer fits the mesh: lod_initialized 0, "Parms" rewritten.
    HRESULT _doInvalidateLOD();
    // The properties' cached mesh counts from the loaded topology, then the parent family's cache.
    HRESULT _doUpdateCounts();

    // The triangles on either side of an edge; `second` is -1 for a boundary edge.
    struct SEdgeTriangles
    {
        LONG count = 1;
        LONG first = -1;
        LONG second = -1;
    };
    // Edges keyed by their (lower, higher) vertex indices.
    using CEdgeMap = std::map<std::pair<LONG, LONG>, SEdgeTriangles>;
    // The edges of the loaded mesh with the triangles that share them.
    void _doBuildEdgeMap(CEdgeMap& edges);

    // Makes the disabled raw samples valid again and clears the System flag; S_FALSE without raw depth.
    HRESULT _doRestoreRawDepth();
    // Disables raw samples that despeckle and archipelago passes over their presence mask remove.
    // Skipped while the System flag says the raw depth was cleaned, unless forced.
    HRESULT CleanRawPixels(USHORT despeckleMinEmptyNeighbors, USHORT despeckleRepeat,
                           USHORT archipelagoOrthoGap, USHORT archipelagoDiagGap, USHORT archipelagoRepeat,
                           bool force);
    // Disables the raw samples under disabled vertex look-up cells, then cleans; S_FALSE without raw depth.
    HRESULT DisableRawPixels();

private:
    // Loads the raw depth from "RawDepth" when it is empty; `loadedHere` tells whether this call did.
    // A stream that is there but does not read gives the reader's error.
    HRESULT LoadRawDepth(bool& loadedHere);
    // Writes the raw depth to "RawDepth".
    HRESULT WriteRawDepth();
    // Sets the texture width or height, announced as a texture dimension change, and writes "Texture".
    HRESULT PutTextureSize(LONG CScanTexture::*size, LONG value);
    // Writes "Parms"; a failure is traced and translated.
    HRESULT WriteParms();
    // Empties the calibration's content; the object stays.
    void ClearCalibration();
    // Writes the loaded mesh to "Topology" when it is this scan's stored mesh.
    HRESULT WriteOwnTopology();
    // The tests of the records and the raw depth set up a loaded mesh and look-up table directly.
    friend class CScanTestAccess;

public:
    // ---- loading, look-up tables, raw topology, normals, culling, removal, reprocessing ----
    HRESULT ComputeRawTopology(LONG nCombine, LONG bRaw) override;
    HRESULT AddTriangleT(float tu1, float tv1, VXPoint* pPoint1, float tu2, float tv2, VXPoint* pPoint2,
                         float tu3, float tv3, VXPoint* pPoint3) override;
    HRESULT GetNewTriangleABC(float tu1, float tv1, VXPoint* pPoint1, float tu2, float tv2, VXPoint* pPoint2,
                              float tu3, float tv3, VXPoint* pPoint3, LONG* pA, LONG* pB, LONG* pC) override;
    HRESULT ProcessTopology(LONG bComputeLUT, LONG bComputeNormals, LONG deburRepeat) override;

    // Rebuilds the vertex look-up table from the loaded vertices.
    HRESULT _doVertices2VertexLUT();
    // Enters the loaded triangles into the triangle look-up table; a triangle in `culled`, or one on a
    // disabled vertex, is entered negated (and the latter added to `culled`). S_FALSE when the vertex
    // look-up table is smaller than 2 x 2.
    HRESULT _doTriangles2TriangleLUT(std::set<std::uint32_t>& culled);
    // Triangulates the grid of the vertex look-up table into the loaded triangles and the triangle
    // look-up table. S_FALSE when the table is smaller than 2 x 2.
    HRESULT _doVertexLUT2Triangles();
    // Reads "Topology" into the loaded topology, which then is this scan's: S_FALSE without the
    // stream (the topology emptied). A stream that cannot be read, or whose triangles name vertices
    // it does not hold, fails: the topology is emptied and marked as no one's.
    HRESULT _doReadTopology();
    // Writes the loaded mesh to "Topology" when it is this scan's stored one; S_FALSE when it is not.
    HRESULT _doWriteTopology();
    // Writes the loaded mesh when it is this scan's stored one, then invalidates the level of detail
    // and refreshes the cached counts.
    HRESULT _doUpdateTopology();
    // Removes the culled and disabled triangles and the vertices no triangle uses, renumbering what
    // stays. S_FALSE when the scan has no triangle table and no listed triangles.
    HRESULT RemoveDisabledTopology();
    // Disables a vertex of every culled triangle, preferring vertices shared by several.
    HRESULT _doRemoveCulledTriangleVertices();
    // Renumbers the family's duplicate-vertex records of this scan; `newVertexPos` gives each old
    // vertex its new index, 0 for a removed one.
    HRESULT _doUpdateDuplicates(const std::vector<LONG>& newVertexPos);
    // The vertex a corner of AddTriangleT or GetNewTriangleABC at (tu, tv) with `point` takes: the
    // vertex of its look-up cell (with `checkGridPoint` only when its point lies within 0.001), else
    // the first listed vertex within 0.001, else 0 (a new vertex). `onDisabled` when the cell holds a
    // disabled vertex or a value naming no vertex.
    HRESULT FindCornerVertex(float tu, float tv, const VXPoint& point, bool checkGridPoint, LONG& index,
                             bool& onDisabled);
    // The mesh tests reach the look-up tables through it.
    friend class ScanTopologyTest;

    // ---- mesh access, strips, vertex disabling, edge counts, boundaries ----
    HRESULT put_VertexCount(LONG count) override;
    HRESULT get_Vertex(LONG pos, VXVertex* pVertex) override;
    HRESULT putref_Vertex(LONG pos, VXVertex vertex) override;
    HRESULT GetVertices(LONG nElems, VXVertex* pVertices) override;
    HRESULT GetVerticesEx(LONG nStart, LONG nElems, VXVertex* pVertices) override;
    HRESULT put_TriangleCount(LONG count) override;
    HRESULT get_Triangle(LONG pos, VXTriangle* pTriangle) override;
    HRESULT putref_Triangle(LONG pos, VXTriangle triangle) override;
    HRESULT GetTriangles(LONG nElems, VXTriangle* pTriangles) override;
    HRESULT GetTrianglesEx(LONG nStart, LONG nElems, VXTriangle* pTriangles) override;
    HRESULT PutTopology(LONG nVertices, VXVertex* pVertices, LONG nTriangles,
                        VXTriangle* pTriangles) override;
    HRESULT PutTopologyEx(LONG nTotalVertices, LONG nVerticesStart, LONG nVertices, VXVertex* pVertices,
                          LONG nTotalTriangles, LONG nTrianglesStart, LONG nTriangles,
                          VXTriangle* pTriangles) override;
    HRESULT GetTristrips(LONG maxElems, LONG* pTristrips, LONG* pnElems) override;
    HRESULT GetTristripCount(LONG* pnCount) override;
    HRESULT GetTristripLength(LONG nIndex, LONG* pnLength) override;
    HRESULT GetTristrip(LONG nIndex, LONG* pStrip, LONG* pStripLen) override;
    HRESULT get_TriangleNormal(LONG pos, VXVector* pNormal) override;
    HRESULT get_SurfaceArea(double* pArea) override;
    HRESULT Flip() override;
    HRESULT GetRawTopology(LONG nCombine, LONG maxVertices, VXVertex* pVertices, LONG* pnVertices,
                           LONG maxTriangles, VXTriangle* pTriangles, LONG* pnTriangles) override;
    HRESULT GetDecimated(float tolerance, LONG cycles, LONG preserve_edges, LONG maxVertices,
                         VXVertex* pVertices, LONG* pnVertices, LONG maxTriangles, VXTriangle* pTriangles,
                         LONG* pnTriangles) override;
    HRESULT DisableVertex(VXPixel* pPixel) override;
    HRESULT DisableVertexT(float tu, float tv) override;
    HRESULT DisableVertexM(LONG mu, LONG mv) override;
    HRESULT DisableVertexI(LONG pos) override;
    HRESULT ComputeEdgeCount() override;
    HRESULT get_EdgeCount(VXPixel* pPixel, LONG* pEdgeCount) override;
    HRESULT get_EdgeCountT(float tu, float tv, LONG* pEdgeCount) override;
    HRESULT get_EdgeCountM(LONG mu, LONG mv, LONG* pEdgeCount) override;
    HRESULT GetBoundariesM(LONG maxElems, VXMatrixPixel* pBoundaries, LONG* pnElems) override;

    // Recounts the four cached mesh counts from the scan's loaded mesh and returns them.
    // True when the loaded topology holds another element's mesh, which may have changes not
    // written yet: counting this scan then reads its stored counts instead of loading its mesh.
    bool AnotherMeshLoaded();
    // Counts of the stored mesh from its "Topology" stream's two count fields, leaving the loaded
    // topology alone; they become the cached counts.
    HRESULT _doReadStoredCounts();
    // The four cached counts from the counts of the vertex and the triangle array (placeholders
    // included), written with the properties.
    void CacheCounts(std::uint32_t vertices, std::uint32_t triangles);
    HRESULT _doGetVertexTriangleCount(LONG* pnVertices, LONG* pnTriangles, LONG* pnAttachedVertices,
                                      LONG* pnAttachedTriangles) override;
    // Appends to `list` the enabled triangles around the enabled vertex of look-up cell (mu, mv), and
    // sets `first` to the cell; S_FALSE when the cell holds no enabled vertex.
    HRESULT _doGetConnectedTriangles(LONG mu, LONG mv, CVXLUTIndex& first, CLumpArrayEx<CVXLUTIndex>& list);
    // Disables a vertex that lies on no cell through the look-up tables' index lists: by index (S_FALSE
    // below 0), or the last vertex with that pixel (S_FALSE when none has it).
    HRESULT _doDisableVertexZ(LONG index);
    HRESULT _doDisableVertexZ(VXPixel* pPixel);

private:
    friend class CScanTestAccess;
    // After a method that loaded the mesh only to read it: unloads it unwritten when `loaded` (the
    // load's result) says this call read it.
    HRESULT UnloadIfLoaded(HRESULT loaded);
    // A level `level` line of `trace` with the scan's GUID in `format`.
    void LogGuid(CMethodTrace& trace, const OLECHAR* format, int level);
    // The vertex look-up table's edge counts, disabled vertices taken as empty.
    void ComputeLookUpEdgeCounts();
    // True for a scan whose look-up table keeps no cells (decimated, or kit data).
    HRESULT IsLatticeless(bool& latticeless);
    // The vertex or triangle count of get_VertexCount and get_TriangleCount.
    HRESULT GetMeshCount(CMethodTrace& trace, std::uint32_t cached, bool triangles, LONG& count);

public:
    // ---- coordinates, points and normals, pierce, overlap, plane cut ----
    HRESULT get_AverageDiagonalLength(float* pLength) override;
    HRESULT GetMatrixDimensions(LONG* pWidth, LONG* pHeight, LONG* pLeft, LONG* pRight, LONG* pTop,
                                LONG* pBottom, LONG* pUStep, LONG* pVStep) override;
    HRESULT GetMatrixCoordinate(float tu, float tv, LONG* pMu, LONG* pMv) override;
    HRESULT GetTextureCoordinate(LONG mu, LONG mv, float* pTu, float* pTv) override;
    HRESULT GetVertexIndexM(LONG mu, LONG mv, LONG* pIndex) override;
    HRESULT get_Point(VXPixel* pPixel, VXPoint* pPoint) override;
    HRESULT putref_Point(VXPixel* pPixel, VXPoint* pPoint) override;
    HRESULT get_PointT(float tu, float tv, VXPoint* pPoint) override;
    HRESULT putref_PointT(float tu, float tv, VXPoint* pPoint) override;
    HRESULT get_PointM(LONG mu, LONG mv, VXPoint* pPoint) override;
    HRESULT putref_PointM(LONG mu, LONG mv, VXPoint* pPoint) override;
    HRESULT get_Normal(VXPixel* pPixel, VXVector* pNormal) override;
    HRESULT get_NormalT(float tu, float tv, VXVector* pNormal) override;
    HRESULT get_NormalM(LONG mu, LONG mv, VXVector* pNormal) override;
    HRESULT Evaluate(VXPixel* pPixel, VXPoint* pPoint, VXVector* pNormal) override;
    HRESULT EvaluateT(float tu, float tv, VXPoint* pPoint, VXVector* pNormal) override;
    HRESULT GetNearestVertex(float tu, float tv, LONG* pnVertex) override;
    HRESULT GetXYRange(float* pXmin, float* pXmax, float* pYmin, float* pYmax) override;
    HRESULT Pierce(VXPoint* pCenterPoint, VXVector* pPierceVector, VXVector* pHalfSpace, float tolerance,
                   VXVertex* pHit, LONG* pTrianglePos) override;
    HRESULT PierceT(VXPoint* pCenterPoint, VXVector* pPierceVector, VXVector* pHalfSpace, float tolerance,
                    float* pTu, float* pTv, VXPoint* pPoint, VXVector* pNormal, LONG* pTrianglePos) override;
    HRESULT Overlap(IScan* pNeighborScan, float tolerance, VXVector* pPierceVector, LONG nSkip,
                    VXMatrixPixel* pSkip, LONG maxElems, VXUVOverlap* pOverlap, LONG* pnElems) override;
    HRESULT OverlapEx(IScan* pNeighborScan, float tolerance, VXVector* pPierceVector, LONG nSkip,
                      VXMatrixPixel* pSkip, LONG maxElems, VXUVOverlap* pOverlap, LONG* pnElems,
                      LONG* pTriIndices) override;
    HRESULT PlaneCut(VXPlane* pPlane, LONG repeat, float delta) override;

    // Texture to pixel: E_INVALIDARG (nothing written) while the texture has no width or height.
    HRESULT _doTexture2Pixel(float tu, float tv, VXPixel& pixel);
    HRESULT _doPixel2Texture(const VXPixel& pixel, float& tu, float& tv);
    // Any cell, also outside the matrix.
    HRESULT _doMatrix2Texture(LONG mu, LONG mv, float& tu, float& tv);
    // 0 when the coordinate falls exactly on a cell (whatever the cell holds), else 1.
    HRESULT _doTexture2Matrix(float tu, float tv, LONG& mu, LONG& mv);
    // 0 with the non-empty cell nearest to the coordinate on its grid line or triangle; 1 with -1, -1.
    HRESULT _doTexture2NearestMatrix(float tu, float tv, LONG& mu, LONG& mv);
    // 0 when the pixel falls exactly on a cell, else E_INVALIDARG.
    HRESULT _doPixel2Matrix(const VXPixel& pixel, LONG& mu, LONG& mv);
    // 0 when no interpolation from enabled vertices is possible; else 1 (on a cell), 2 (on a grid
    // line) or 3 (inside a square) with the cell, the corner weights (-1 for a corner that takes no
    // part) and the corners' look-up values.
    int _doTexture2InterpolatedMatrix(float tu, float tv, LONG& mu, LONG& mv, float weights[4],
                                      LONG values[4]);
    // 0 when the vertex of cell (mu, mv), carried by transform into the neighbour's frame, lies on the
    // neighbour's surface facing the same way; 1 otherwise. This scan's topology must be loaded.
    HRESULT _doGetNeighborOverlap(IScan* pNeighbor, float xMin, float xMax, float yMin, float yMax, LONG mu,
                                  LONG mv, float tolerance, const CMatrix4& transform,
                                  const VXVector* altPierceVector, float* pTu, float* pTv,
                                  LONG* pTrianglePos);

private:
    friend class CScanGeometryFixture;
    // The interpolated point and normal at a texture coordinate, each written when its pointer is set:
    // (0, 0, 0) and S_FALSE when no enabled vertices surround it.
    HRESULT Evaluated(float tu, float tv, VXPoint* pPoint, VXVector* pNormal);
    HRESULT EvaluatedAtPixel(CMethodTrace& trace, const char16_t* text, VXPixel* pPixel,
                             const std::function<HRESULT(float, float)>& atTexture);
    // Stores the point (model units) into the vertex of cell (mu, mv); S_FALSE on a cell without an
    // enabled vertex.
    HRESULT PutPointAt(CMethodTrace& trace, const char16_t* method, LONG mu, LONG mv, const VXPoint& point);
    // Pierce on the loaded mesh, the pointers checked.
    HRESULT PierceLoaded(const VXPoint& center, const VXVector& pierce, const VXVector& halfSpace,
                         float tolerance, VXVertex& hit, LONG& trianglePos);
    // The overlap search on this scan's loaded mesh; `count` hits are stored.
    HRESULT OverlapLoaded(IScan* pNeighbor, float tolerance, VXVector* pPierceVector, LONG nSkip,
                          const VXMatrixPixel* pSkip, LONG maxElems, VXUVOverlap* pOverlap, LONG& count,
                          LONG* pTriIndices);
    // The plane cut on the loaded mesh.
    HRESULT PlaneCutLoaded(const VXPlane& plane, LONG repeat, float delta);
    // This scan's vertices while an overlap search runs: the neighbour's pierces load the neighbour's
    // mesh into the same arrays, so the cell tests read a copy taken before the first of them.
    const std::vector<CTopologyVertex>* m_overlapVertices = nullptr;

public:
    // The folder the plane cut writes its curve files to: the one set here, else the
    // "DiagnosticFolder" value under the store's key, else the temporary folder.
    static std::string PlaneCutFolder();
    static void SetPlaneCutFolder(const std::string& folder);

private:
public:
    // ---- depth filters, topology generation, debur, texture filtering, the filter driver ----

    // The staged depth filter over `depth` (the scan's filtered grid) with `parms`, whose
    // run_texture_artifact_removal it clears. Progress goes to the model's progress event. 0 when it
    // filtered, 1 when the grid holds no sample, E_FAIL when a stage failed (logged).
    HRESULT FilterDepthMatrix(CMatrix<float, 1, 0>& depth, VXFilterParms& parms);
    // Appends the placeholder and one vertex per usable cell of the filtered grid to the loaded
    // vertices, through the scan's calibration.
    HRESULT _doDepth2Vertices();
    // Rebuilds the scan's mesh from its filtered grid: vertices, look-up tables, triangles, cull,
    // debur, removal of disabled topology, normals, and stores the result.
    HRESULT GenerateTopology(bool bResetAll, bool bResetTriangles, bool bResetVertexLUT,
                             bool bResetTriangleLUT, bool bComputeNormals, double cullAngle, float cullLength,
                             std::uint16_t deburOrthoGap, std::uint16_t deburDiagGap,
                             std::uint16_t deburRepeat);
    // GenerateTopology's steps, run under its error guard.
    HRESULT _doGenerateTopology(bool bResetAll, bool bResetTriangles, bool bResetVertexLUT,
                                bool bResetTriangleLUT, bool bComputeNormals, double cullAngle,
                                float cullLength, std::uint16_t deburOrthoGap, std::uint16_t deburDiagGap,
                                std::uint16_t deburRepeat);
    // Disables the vertices on cells that no grid triangle uses once runs shorter than the gaps are
    // cleared, with every grid triangle around them (added to `removed`). S_OK when a vertex was
    // disabled, S_FALSE when none was.
    HRESULT _doDebur(std::uint16_t repeat, std::uint16_t orthoGap, std::uint16_t diagGap,
                     std::set<std::uint32_t>& removed);
    // Makes the scan's texture image from its raw texture file: crop, shading-field removal,
    // rendering, JPEG. 0, 1 when the shading field could not be computed, or an error code.
    HRESULT FilterTexture(const VXFilterParms& parms, const std::u16string& rawTexturePath,
                          const std::u16string& texturePath);

    // ---- decimation, copy, clone and restore ----
    HRESULT Decimate(float tolerance, LONG cycles, LONG preserve_edges) override;
    HRESULT Clone(IScan* pSourceScan, LONG bQuiet, LONG bImport) override;
    HRESULT RestoreOriginalPosition() override;
    // Installs the lists as the scan's mesh in the loaded topology and builds both look-up tables,
    // without culling or deburring. With no vertices the vertices come from the scan's depth grid.
    HRESULT CopyTopology(LONG nVertices, VXVertex* pVertices, LONG nTriangles, VXTriangle* pTriangles);
    // The steps of a clone, each from the source's getters to this scan's setters.
    HRESULT CopyRecords(IScan* source);
    HRESULT CopyDepthAndCalibration(IScan* source);
    HRESULT CopyMesh(IScan* source, bool asIs);
    // True when another scan of the model names `fileName` as its texture or raw texture, letter case
    // aside. A clone keeps its source's texture names, so the file is the source's too: a texture
    // writer asks this first and writes under a name of its own when it is true.
    bool TextureFileShared(const std::u16string& fileName);

private:
    std::int32_t m_bInitialized = 0;
    std::int32_t m_bFirstLoad = 1;
    CScanTexture m_dataTexture;
    CDepthMatrix m_dataDepth;
    CDepthMatrix m_dataRawDepth;
    CVertexLUT m_dataVertexLUT;
    CTriangleLUT m_dataTriangleLUT;
    CTopologyDescriptor m_dataTopology;
    std::int32_t m_topologyKind = kNoTopology;
    CScanCalibration m_dataCalibration;
    CScanParms m_dataParms;
    std::unique_ptr<std::vector<std::vector<std::int32_t>>> m_pTristrips;
    // The topology of a scan that belongs to no model, made on first use.
    std::unique_ptr<CSharedTopology> m_ownTopology;
};
